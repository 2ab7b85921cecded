# Tests of the graphics library and the display.  graphics_test runs on the
# headless display; display_test opens (or fails to open) real windows; the
# window check runs a small program in a private X server.
add_executable(pc_graphics_test ${CMAKE_CURRENT_LIST_DIR}/graphics_test.cpp)
target_link_libraries(pc_graphics_test PRIVATE pc_graphics GTest::gtest_main)
gtest_discover_tests(pc_graphics_test)

add_executable(pc_display_test ${CMAKE_CURRENT_LIST_DIR}/display_test.cpp)
target_link_libraries(pc_display_test PRIVATE pc_graphics GTest::gtest_main)
# Windows bring SDL's session bus connection, whose buffers libdbus never frees.
set(pc_sdl_lsan "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/sdl_lsan.supp:print_suppressions=0")
gtest_discover_tests(pc_display_test PROPERTIES ENVIRONMENT "${pc_sdl_lsan}")

add_executable(pc_window_check ${CMAKE_CURRENT_LIST_DIR}/window_check.cpp)
target_link_libraries(pc_window_check PRIVATE pc_graphics)
# Exit status 77 (no xvfb-run on this machine) counts as skipped.
add_test(NAME pc_window_check
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/window_check.sh $<TARGET_FILE:pc_window_check>)
# The window system's GL driver is loaded and unloaded behind SDL's back; what
# it leaves is not the program's, and a leak checker cannot even name it.
set_tests_properties(pc_window_check PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
