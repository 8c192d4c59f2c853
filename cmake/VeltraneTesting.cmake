include(GoogleTest)

# One test binary per area. Environment that every test needs (headless Qt)
# is set by tests/support's main(), since gtest_discover_tests keeps only the
# first variable of an ENVIRONMENT list.
function(veltrane_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} veltrane_test_main veltrane_test_support
    GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# End-to-end scenarios: the real studio in-process on a private Xvfb display,
# against the real stand-in service (tests/e2e). One CTest test per scenario,
# run one at a time: each holds a display, a service and a browser.
# OWN_MAIN: the scenarios bring a main() of their own that calls e2e::runAll.
function(veltrane_add_e2e_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} veltrane_e2e_support GTest::gtest)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE veltrane_e2e_main)
  endif()
  add_dependencies(${name} studio)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS e2e)
endfunction()
