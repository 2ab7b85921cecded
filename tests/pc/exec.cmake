# The run-and-wait service, with a probe program as the child.
if(TARGET pc_exec)
  add_executable(exec_probe ${CMAKE_CURRENT_LIST_DIR}/exec_probe.cpp)
  add_executable(exec_test ${CMAKE_CURRENT_LIST_DIR}/exec_test.cpp)
  target_link_libraries(exec_test PRIVATE pc_exec GTest::gtest_main)
  target_compile_definitions(exec_test PRIVATE EXEC_PROBE="$<TARGET_FILE:exec_probe>")
  add_dependencies(exec_test exec_probe)
  gtest_discover_tests(exec_test)
endif()
