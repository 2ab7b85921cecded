# The scripted keyboard and mouse for tests and measurements.
add_library(pc_key_script STATIC ${CMAKE_CURRENT_LIST_DIR}/key_script.cpp)
target_include_directories(pc_key_script PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc_key_script PUBLIC pc_graphics PRIVATE PkgConfig::SDL2)
