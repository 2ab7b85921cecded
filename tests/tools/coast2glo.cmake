# Tests of coast2glo and of the committed sample files.
add_executable(coast2glo_test
  ${CMAKE_CURRENT_LIST_DIR}/coast2glo_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/samples_test.cpp)
target_link_libraries(coast2glo_test PRIVATE coast2glo_lib GTest::gtest_main)
target_compile_definitions(coast2glo_test PRIVATE ORB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(coast2glo_test)

# The samples come again, byte for byte, from tools/make-samples.sh (needs gmt).
add_test(NAME coast2glo.samples_reproduce
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/samples_reproduce.sh $<TARGET_FILE:coast2glo>
          ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/samples-again)
set_tests_properties(coast2glo.samples_reproduce PROPERTIES SKIP_RETURN_CODE 77)
