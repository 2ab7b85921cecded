# hershey2stroke, which writes the viewer's stroke font (viewer/stroke_font.cpp)
# from a Hershey font in .jhf form (Debian: hershey-fonts-data, rowmans.jhf).
# The generated source is committed; the build never runs the tool.
add_executable(hershey2stroke ${CMAKE_CURRENT_LIST_DIR}/hershey2stroke.cpp)
set_target_properties(hershey2stroke PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
