# The PC keyboard's scan codes by SDL key, shared by the monitor and the
# keyboard service.
add_library(pc_scancodes STATIC ${CMAKE_CURRENT_LIST_DIR}/scancodes.cpp)
target_include_directories(pc_scancodes PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc_scancodes PRIVATE PkgConfig::SDL2)
