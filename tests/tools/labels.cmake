# Tests of csv2lbl, the committed city labels and the generated stroke font.
add_executable(csv2lbl_test ${CMAKE_CURRENT_LIST_DIR}/csv2lbl_label_test.cpp)
target_link_libraries(csv2lbl_test PRIVATE csv2lbl_lib GTest::gtest_main)
target_compile_definitions(csv2lbl_test PRIVATE ORB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(csv2lbl_test)

# The font's tables are compiled here on their own, as the viewer will.
add_executable(stroke_font_test ${CMAKE_CURRENT_LIST_DIR}/stroke_font_test.cpp
                                ${CMAKE_SOURCE_DIR}/viewer/stroke_font.cpp)
target_include_directories(stroke_font_test PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(stroke_font_test PRIVATE GTest::gtest_main)
gtest_discover_tests(stroke_font_test)

# viewer/stroke_font.cpp comes again, byte for byte, from hershey2stroke and
# the Hershey font it was made from (Debian: hershey-fonts-data).
add_test(NAME hershey2stroke.font_reproduce
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/stroke_font_reproduce.sh $<TARGET_FILE:hershey2stroke>
          ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/stroke_font_again.cpp)
set_tests_properties(hershey2stroke.font_reproduce PROPERTIES SKIP_RETURN_CODE 77)
