# csv2lbl, the converter from a table of places (CSV) to a label file and
# back.  The logic is a library of its own so that the tests call it directly.
add_library(csv2lbl_lib STATIC ${CMAKE_CURRENT_LIST_DIR}/csv2lbl.cpp)
target_include_directories(csv2lbl_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR})

add_executable(csv2lbl ${CMAKE_CURRENT_LIST_DIR}/csv2lbl_main.cpp)
target_link_libraries(csv2lbl PRIVATE csv2lbl_lib)
set_target_properties(csv2lbl PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
