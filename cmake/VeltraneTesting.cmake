include(GoogleTest)

# One test binary per area. Environment that every test needs (headless Qt)
# is set by tests/support's main(), since gtest_discover_tests keeps only the
# first variable of an ENVIRONMENT list.
function(veltrane_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} veltrane_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
