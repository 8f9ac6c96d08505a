# tests/e2e/<area>: tests that start the whole shell or a real browser, or need the shell's fixed
# ports (3000, 3001, 19305). One serial binary per folder, test_e2e_<area> (see
# fw_add_test_folder); media/ holds files that the tests serve.
file(GLOB e2e_dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_LIST_DIR}/*)
foreach(dir ${e2e_dirs})
  get_filename_component(area ${dir} NAME)
  if(IS_DIRECTORY ${dir} AND NOT area STREQUAL "media")
    fw_add_test_folder(${dir} "e2e_" TRUE)
  endif()
endforeach()

# The shell's end-to-end tests start the build's installed layout, so it must be laid out before
# they run.
if(TARGET test_e2e_shell AND TARGET fw_dist)
  add_dependencies(test_e2e_shell fw_dist)
endif()
