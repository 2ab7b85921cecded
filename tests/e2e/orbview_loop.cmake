# orbview's loop in a real (virtual) X server: keys, the mouse, the quit box.
find_program(XVFB Xvfb)
if(XVFB AND TARGET orbview)
  add_test(NAME e2e_orbview_loop
    COMMAND ${CMAKE_SOURCE_DIR}/tests/xvfb-run.sh
            ${CMAKE_CURRENT_SOURCE_DIR}/orbview_loop.sh $<TARGET_FILE:orbview> ${CMAKE_SOURCE_DIR})
  set_tests_properties(e2e_orbview_loop PROPERTIES TIMEOUT 120 LABELS e2e)
endif()
