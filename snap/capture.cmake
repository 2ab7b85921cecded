# vgasnap's capture: the unchained VGA layer, the bitmap writer and the
# scratch stream they share with the launcher.
add_library(snap_capture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/vga.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scratch_stream.cpp)
target_include_directories(snap_capture PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(snap_capture PUBLIC pc_vga pc_speaker)
