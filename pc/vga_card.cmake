# The VGA card of vgasnap's machine: shared segment, ports, video memory, the
# BIOS video service and the BIOS data area.
add_library(pc_vga STATIC ${CMAKE_CURRENT_LIST_DIR}/vga_card.cpp)
target_include_directories(pc_vga PUBLIC ${CMAKE_SOURCE_DIR})
