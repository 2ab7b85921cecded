# The console services: the terminal decoder, the shared key queue, raw mode
# on pseudo-terminals and the terminal's restoration on the ways out.  The
# pseudo-terminal helpers are a library of their own for the viewer's tests.
if(TARGET pc_console AND TARGET pc_key_script)
  add_library(console_pty STATIC ${CMAKE_CURRENT_LIST_DIR}/console_pty.cpp)
  target_include_directories(console_pty PUBLIC ${CMAKE_SOURCE_DIR})

  add_executable(console_test ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp)
  target_link_libraries(console_test PRIVATE pc_console pc_key_script console_pty GTest::gtest_main)
  gtest_discover_tests(console_test)
endif()
