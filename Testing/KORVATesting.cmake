# Shared helpers for the KORVATools tests.
find_package(GTest REQUIRED)
include(GoogleTest)

find_program(KORVA_PVPYTHON pvpython
  HINTS "${ParaView_PREFIX_PATH}/bin" "${ParaView_DIR}/../../../bin"
  REQUIRED)

# Fixture files are generated once per test run by the sample generator.
set(KORVA_TEST_DATA_DIR "${CMAKE_BINARY_DIR}/Testing/Data")

# Tests run with a home folder of their own, so that the user's saved ParaView settings neither
# change their results nor receive the settings the tests save.
set(KORVA_TEST_HOME "${CMAKE_BINARY_DIR}/Testing/home")
file(MAKE_DIRECTORY "${KORVA_TEST_HOME}")

# A GoogleTest program whose cases run as separate ctest tests on the generated fixtures.
function (korva_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${arg_LIBRARIES})
  if (KORVA_SANITIZE)
    korva_sanitized_test(${name})
  endif ()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      FIXTURES_REQUIRED korva_data
      # A case that hangs fails instead of holding the run.
      TIMEOUT 600
      ENVIRONMENT "KORVA_TEST_DATA=${KORVA_TEST_DATA_DIR};HOME=${KORVA_TEST_HOME}"
      LABELS cxx)
endfunction ()

# The tests the calling folder has added so far run in the tests' own home folder.
function (korva_give_tests_own_home)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if (tests)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT "HOME=${KORVA_TEST_HOME}")
  endif ()
endfunction ()
