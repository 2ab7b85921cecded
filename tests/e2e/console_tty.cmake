# The console on a real terminal (a tmux pane): raw mode, the keys typed
# there, Ctrl+C, and the terminal restored on every way out.  The probe is
# the view loop's console layer alone; it needs no display.
find_program(TMUX tmux)
if(TMUX AND TARGET viewer)
  add_executable(console_probe ${CMAKE_SOURCE_DIR}/tests/pc/console_probe.cpp)
  target_link_libraries(console_probe PRIVATE viewer)
  foreach(c keys keys_headless break exit sigterm sighup)
    add_test(NAME e2e_console_tty_${c}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/console_tty.sh $<TARGET_FILE:console_probe> ${c})
    set_tests_properties(e2e_console_tty_${c} PROPERTIES TIMEOUT 60 LABELS e2e)
  endforeach()
endif()
