# vgademo, the demonstration child for vgasnap (and the end-to-end tests'
# known picture).
if(TARGET snap_capture AND TARGET pc_bios_keyboard)
  add_executable(vgademo ${CMAKE_CURRENT_LIST_DIR}/vgademo.cpp)
  target_link_libraries(vgademo PRIVATE snap_capture pc_bios_keyboard pc_vga)
  set_target_properties(vgademo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
