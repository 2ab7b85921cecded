# vgasnap's launcher and keyboard hook, and the vgasnap program.
add_library(snap_launcher STATIC ${CMAKE_CURRENT_LIST_DIR}/launcher.cpp)
target_include_directories(snap_launcher PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(snap_launcher PUBLIC snap_capture pc_monitor pc_exec pc_bios_keyboard pc_interrupts pc_vga)

add_executable(vgasnap ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(vgasnap PRIVATE snap_launcher)
set_target_properties(vgasnap PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
