# The keyboard's translation of the window's records into DOS key bytes.
if(TARGET pc_keyboard)
  add_executable(keyboard_test ${CMAKE_CURRENT_LIST_DIR}/keyboard_test.cpp)
  target_link_libraries(keyboard_test PRIVATE pc_keyboard pc_scancodes PkgConfig::SDL2 GTest::gtest_main)
  gtest_discover_tests(keyboard_test)
endif()
