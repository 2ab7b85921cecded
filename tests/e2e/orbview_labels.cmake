# orbview with the sample city labels in a real (virtual) X server.
find_program(XVFB Xvfb)
if(XVFB AND TARGET orbview)
  add_test(NAME e2e_orbview_labels
    COMMAND ${CMAKE_SOURCE_DIR}/tests/xvfb-run.sh
            ${CMAKE_CURRENT_SOURCE_DIR}/orbview_labels.sh $<TARGET_FILE:orbview> ${CMAKE_SOURCE_DIR})
  set_tests_properties(e2e_orbview_labels PROPERTIES TIMEOUT 90 LABELS e2e)
endif()
