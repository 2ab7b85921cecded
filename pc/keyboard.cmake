# orbview's keyboard: the window's key and text records to DOS key codes.
add_library(pc_keyboard STATIC ${CMAKE_CURRENT_LIST_DIR}/keyboard.cpp)
target_include_directories(pc_keyboard PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc_keyboard PRIVATE pc_scancodes PkgConfig::SDL2)
