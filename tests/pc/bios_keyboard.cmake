# The BIOS keyboard: key words, shift state, the ring buffer.
if(TARGET pc_bios_keyboard)
  add_executable(bios_keyboard_test ${CMAKE_CURRENT_LIST_DIR}/bios_keyboard_test.cpp)
  target_link_libraries(bios_keyboard_test PRIVATE pc_bios_keyboard GTest::gtest_main)
  gtest_discover_tests(bios_keyboard_test)
endif()
