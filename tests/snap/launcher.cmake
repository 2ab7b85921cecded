# The launcher: prog_name, key_hook on scripted buffers, the run sequence.
if(TARGET snap_launcher)
  add_executable(launcher_test ${CMAKE_CURRENT_LIST_DIR}/launcher_test.cpp)
  target_link_libraries(launcher_test PRIVATE snap_launcher GTest::gtest_main)
  gtest_discover_tests(launcher_test)
endif()
