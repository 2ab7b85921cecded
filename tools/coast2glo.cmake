# coast2glo, the converter from text polylines to globe data files.  The
# pipeline is a library of its own so that the tests reach every step; it
# depends on nothing of the viewer but the record layout in lldata/ll_point.h.
add_library(coast2glo_lib STATIC ${CMAKE_CURRENT_LIST_DIR}/coast2glo.cpp)
target_include_directories(coast2glo_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR})

add_executable(coast2glo ${CMAKE_CURRENT_LIST_DIR}/coast2glo_main.cpp)
target_link_libraries(coast2glo PRIVATE coast2glo_lib)
set_target_properties(coast2glo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
