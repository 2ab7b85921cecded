# orbview run from a terminal: raw mode during the loop, keys typed there,
# and the terminal restored on every way out.
find_program(XVFB Xvfb)
find_program(TMUX tmux)
if(XVFB AND TMUX AND TARGET orbview)
  add_test(NAME e2e_orbview_tty
    COMMAND ${CMAKE_SOURCE_DIR}/tests/xvfb-run.sh
            ${CMAKE_CURRENT_SOURCE_DIR}/orbview_tty.sh $<TARGET_FILE:orbview> ${CMAKE_SOURCE_DIR})
  set_tests_properties(e2e_orbview_tty PROPERTIES TIMEOUT 120 LABELS e2e)
endif()
