# vgasnap's VGA layer and the screen-to-bitmap writer, on a private card with
# the recording speaker.
add_executable(capture_vga_test ${CMAKE_CURRENT_LIST_DIR}/capture_vga_test.cpp)
target_link_libraries(capture_vga_test PRIVATE snap_capture GTest::gtest_main)
gtest_discover_tests(capture_vga_test)

add_executable(capture_bitmap_test ${CMAKE_CURRENT_LIST_DIR}/capture_bitmap_test.cpp)
target_link_libraries(capture_bitmap_test PRIVATE snap_capture GTest::gtest_main)
gtest_discover_tests(capture_bitmap_test)
