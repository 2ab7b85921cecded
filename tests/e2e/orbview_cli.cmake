# orbview's command line from the outside: the real binary, its messages on the
# error stream and its exit status.  The cases that fail before graphics start
# need no display; the others run in a virtual X server of their own.
if(TARGET orbview)
  set(orbview_cli_plain no_arguments bad_gmode missing_value missing_list_file too_many_names
      no_display)
  set(orbview_cli_display missing_data_file bad_data_file data_file_too_large data_file_short)
  foreach(c ${orbview_cli_plain})
    add_test(NAME e2e_orbview_cli_${c}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/orbview_cli.sh $<TARGET_FILE:orbview> ${c})
    set_tests_properties(e2e_orbview_cli_${c} PROPERTIES TIMEOUT 60 LABELS e2e)
  endforeach()
  find_program(XVFB Xvfb)
  if(XVFB)
    foreach(c ${orbview_cli_display})
      add_test(NAME e2e_orbview_cli_${c}
        COMMAND ${CMAKE_SOURCE_DIR}/tests/xvfb-run.sh
                ${CMAKE_CURRENT_SOURCE_DIR}/orbview_cli.sh $<TARGET_FILE:orbview> ${c})
      set_tests_properties(e2e_orbview_cli_${c} PROPERTIES TIMEOUT 60 LABELS e2e)
    endforeach()
  endif()
endif()
