# The PC speaker and the busy-waiting millisecond delay.
add_library(pc_speaker STATIC ${CMAKE_CURRENT_LIST_DIR}/speaker.cpp)
target_include_directories(pc_speaker PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc_speaker PRIVATE PkgConfig::SDL2)
