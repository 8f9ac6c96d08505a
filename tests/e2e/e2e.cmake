# End-to-end tests start the build's installed layout, so it must be laid out before they run.
if(TARGET test_app_e2e_serial AND TARGET fw_dist)
  add_dependencies(test_app_e2e_serial fw_dist)
endif()
