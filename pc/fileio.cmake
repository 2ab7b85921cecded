# The direct file read of the data readers (lldata).
add_library(pc_fileio STATIC ${CMAKE_CURRENT_LIST_DIR}/fileio.cpp)
target_include_directories(pc_fileio PUBLIC ${CMAKE_SOURCE_DIR})
