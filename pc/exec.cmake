# The run-and-wait service of vgasnap's PC.
add_library(pc_exec STATIC ${CMAKE_CURRENT_LIST_DIR}/exec.cpp)
target_include_directories(pc_exec PUBLIC ${CMAKE_SOURCE_DIR})
