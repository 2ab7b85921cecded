# One whole redraw of the globe and the per-point integer projection.
if(TARGET globe AND TARGET benchmark::benchmark)
  add_executable(globe_bench ${CMAKE_CURRENT_LIST_DIR}/globe_bench.cpp)
  target_link_libraries(globe_bench PRIVATE globe benchmark::benchmark)
endif()
