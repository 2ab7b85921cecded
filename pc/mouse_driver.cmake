# The mouse driver behind interrupt 33h and the BIOS timer tick count that a
# mouse event handler reads.  The driver takes the window's pointer records
# from the display and draws its cursor through it.
add_library(pc_mouse_driver STATIC
  ${CMAKE_CURRENT_LIST_DIR}/mouse_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bios_timer.cpp)
target_include_directories(pc_mouse_driver PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc_mouse_driver PUBLIC pc_graphics)
