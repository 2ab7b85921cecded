# The graphics library orbview draws with, the display that shows it, and the
# text font.  SDL stays private: users of the library see only pc/ headers.
add_library(pc_graphics STATIC
  ${CMAKE_CURRENT_LIST_DIR}/graphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font8x8.cpp)
target_include_directories(pc_graphics PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc_graphics PRIVATE PkgConfig::SDL2)
