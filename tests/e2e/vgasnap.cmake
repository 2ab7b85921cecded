# vgasnap end to end: the real binary with vgademo as its child, typed into
# through xdotool in a virtual X server of its own, its window closed, and
# its command line (and vgademo's alone) without any display.
if(TARGET vgasnap AND TARGET vgademo)
  add_test(NAME e2e_vgasnap_cli
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/vgasnap_cli.sh $<TARGET_FILE:vgasnap> $<TARGET_FILE:vgademo>)
  set_tests_properties(e2e_vgasnap_cli PROPERTIES TIMEOUT 30 LABELS e2e)
endif()
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
if(XVFB AND XDOTOOL AND TARGET vgasnap AND TARGET vgademo)
  foreach(t capture exit close)
    add_test(NAME e2e_vgasnap_${t}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/xvfb-run.sh
              ${CMAKE_CURRENT_SOURCE_DIR}/vgasnap_${t}.sh $<TARGET_FILE:vgasnap> $<TARGET_FILE:vgademo>)
    set_tests_properties(e2e_vgasnap_${t} PROPERTIES TIMEOUT 90 LABELS e2e)
  endforeach()
endif()
