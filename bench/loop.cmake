# The view loop: key to finished redraw, and an idle pass.  bench/idle_cpu.sh
# measures the real window's idle cost.
if(TARGET viewer AND TARGET pc_key_script AND TARGET benchmark::benchmark)
  add_executable(loop_bench ${CMAKE_CURRENT_LIST_DIR}/loop_bench.cpp)
  target_compile_definitions(loop_bench PRIVATE ORB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(loop_bench PRIVATE viewer pc_key_script benchmark::benchmark)
endif()
