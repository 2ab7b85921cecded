# The mouse driver on the headless display, driven by scripted pointer records.
if(TARGET pc_mouse_driver)
  add_executable(pc_mouse_driver_test ${CMAKE_CURRENT_LIST_DIR}/mouse_driver_test.cpp)
  target_link_libraries(pc_mouse_driver_test PRIVATE pc_mouse_driver pc_key_script GTest::gtest_main)
  gtest_discover_tests(pc_mouse_driver_test)
endif()
