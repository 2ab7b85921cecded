# The VGA card: ports, video memory, BIOS video service, logs, and the shared
# segment handed to a second program (vga_card_peer) through exec.
add_executable(vga_card_peer ${CMAKE_CURRENT_LIST_DIR}/vga_card_peer.cpp)
target_link_libraries(vga_card_peer PRIVATE pc_vga)

add_executable(vga_card_test ${CMAKE_CURRENT_LIST_DIR}/vga_card_test.cpp)
target_link_libraries(vga_card_test PRIVATE pc_vga GTest::gtest_main)
target_compile_definitions(vga_card_test PRIVATE VGA_CARD_PEER="$<TARGET_FILE:vga_card_peer>")
add_dependencies(vga_card_test vga_card_peer)
gtest_discover_tests(vga_card_test)

add_executable(vga_card_speaker_test ${CMAKE_CURRENT_LIST_DIR}/vga_card_speaker_test.cpp)
target_link_libraries(vga_card_speaker_test PRIVATE pc_speaker GTest::gtest_main)
gtest_discover_tests(vga_card_speaker_test)
