# orbview in a real (virtual) X server: the globe on the screen.
find_program(XVFB Xvfb)
if(XVFB AND TARGET orbview)
  add_test(NAME e2e_orbview_screen
    COMMAND ${CMAKE_SOURCE_DIR}/tests/xvfb-run.sh
            ${CMAKE_CURRENT_SOURCE_DIR}/orbview_screen.sh $<TARGET_FILE:orbview> ${CMAKE_SOURCE_DIR})
  set_tests_properties(e2e_orbview_screen PROPERTIES TIMEOUT 90 LABELS e2e)
endif()
