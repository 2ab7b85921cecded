# The DOS console services: device information, input status, the unechoed
# key read and Ctrl+Break checking, over the window and the terminal.
add_library(pc_console STATIC ${CMAKE_CURRENT_LIST_DIR}/console.cpp)
target_include_directories(pc_console PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc_console PUBLIC pc_graphics PRIVATE pc_keyboard pc_scancodes)
