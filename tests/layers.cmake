# The layer check (scripts/check-layers) as a test of the Linux run: includes point down the
# layers, operating-system headers and the creation of processes and threads stay in src/os/.
# It reads the sources only, so the Windows run, which checks the same sources, leaves it out.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME LayerCheck COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check-layers ${CMAKE_SOURCE_DIR}/src)
  set_tests_properties(LayerCheck PROPERTIES LABELS layers)
endif()
