# The monitor of vgasnap's PC: the window that shows the vga card, the
# keyboard bytes it turns key events into, and machine_idle().
add_library(pc_monitor STATIC ${CMAKE_CURRENT_LIST_DIR}/monitor.cpp)
target_include_directories(pc_monitor PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc_monitor PUBLIC pc_vga pc_bios_keyboard pc_interrupts pc_exec PRIVATE pc_scancodes PkgConfig::SDL2)
