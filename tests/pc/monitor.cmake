# The monitor: key bytes, the picture of the card, interrupt delivery.
if(TARGET pc_monitor AND TARGET snap_capture)
  add_executable(monitor_test ${CMAKE_CURRENT_LIST_DIR}/monitor_test.cpp)
  target_link_libraries(monitor_test PRIVATE pc_monitor snap_capture PkgConfig::SDL2 GTest::gtest_main)
  gtest_discover_tests(monitor_test)
endif()
