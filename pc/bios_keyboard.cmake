# The BIOS keyboard of vgasnap's PC: the controller latch, the interrupt 9
# handler, the buffer in the shared BIOS data area and the read of a key.
add_library(pc_bios_keyboard STATIC ${CMAKE_CURRENT_LIST_DIR}/bios_keyboard.cpp)
target_include_directories(pc_bios_keyboard PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc_bios_keyboard PUBLIC pc_interrupts pc_vga)
