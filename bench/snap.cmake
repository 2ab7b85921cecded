# One capture of the whole screen without its signals.
if(TARGET snap_capture)
  add_executable(capture_bench ${CMAKE_CURRENT_LIST_DIR}/capture_bench.cpp)
  target_link_libraries(capture_bench PRIVATE snap_capture benchmark::benchmark)
endif()
