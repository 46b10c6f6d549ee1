# Tests against both database backends.
#
# include() this file where the tests are declared. It adds two CTest fixture tests,
# postgres_server_start and postgres_server_stop, that run a throw-away PostgreSQL
# cluster in ${CMAKE_BINARY_DIR}/pgtest through tools/pg-test-server for the tests
# that need one; CTest runs them only when such a test is selected.
#
# station_add_backend_tests(TARGET) registers the GoogleTest program TARGET twice:
#   TARGET_sqlite    label "sqlite",   STATION_TEST_BACKEND=sqlite
#   TARGET_postgres  label "postgres", STATION_TEST_BACKEND=postgresql, plus
#     STATION_TEST_PG_INFO    the server's connection.info (name=value lines)
#     STATION_TEST_PG_SERVER  the pg-test-server script, for tests that restart the server
#     STATION_TEST_PG_DIR     the directory to pass to that script
# Each program is one CTest test (no per-case discovery) to keep the CTest output short;
# GoogleTest prints the failing cases.

include_guard(GLOBAL)

set(STATION_PG_TEST_SERVER ${CMAKE_CURRENT_LIST_DIR}/pg-test-server)
set(STATION_PG_TEST_DIR ${CMAKE_BINARY_DIR}/pgtest)

add_test(NAME postgres_server_start COMMAND ${STATION_PG_TEST_SERVER} start ${STATION_PG_TEST_DIR})
set_tests_properties(postgres_server_start PROPERTIES
  FIXTURES_SETUP postgres_server
  LABELS postgres
  TIMEOUT 120)

add_test(NAME postgres_server_stop COMMAND ${STATION_PG_TEST_SERVER} stop ${STATION_PG_TEST_DIR})
set_tests_properties(postgres_server_stop PROPERTIES
  FIXTURES_CLEANUP postgres_server
  LABELS postgres
  TIMEOUT 120)

# station_add_backend_tests(TARGET [SERIAL_FILTER gtest-pattern])
# Runs the GoogleTest program TARGET once per backend. Tests matching
# SERIAL_FILTER (for example ones that restart the shared test server) run on
# PostgreSQL in an entry of their own that no other test runs beside.
function(station_add_backend_tests TARGET)
  cmake_parse_arguments(ARG "" "SERIAL_FILTER" "" ${ARGN})
  if(NOT TARGET ${TARGET})
    message(FATAL_ERROR "station_add_backend_tests: ${TARGET} is not a target")
  endif()
  # The stations' spools of kept rows go to the build tree, not the user's data folder.
  set(spool_env "STATION_SPOOL_DIR=${CMAKE_BINARY_DIR}/spool")
  set(pg_env "${spool_env};STATION_TEST_BACKEND=postgresql;STATION_TEST_PG_INFO=${STATION_PG_TEST_DIR}/connection.info;STATION_TEST_PG_SERVER=${STATION_PG_TEST_SERVER};STATION_TEST_PG_DIR=${STATION_PG_TEST_DIR}")

  add_test(NAME ${TARGET}_sqlite COMMAND ${TARGET})
  set_tests_properties(${TARGET}_sqlite PROPERTIES
    ENVIRONMENT "${spool_env};STATION_TEST_BACKEND=sqlite"
    LABELS sqlite
    TIMEOUT 300)

  if(ARG_SERIAL_FILTER)
    add_test(NAME ${TARGET}_postgres COMMAND ${TARGET} --gtest_filter=-${ARG_SERIAL_FILTER})
    add_test(NAME ${TARGET}_postgres_serial COMMAND ${TARGET} --gtest_filter=${ARG_SERIAL_FILTER})
    set_tests_properties(${TARGET}_postgres_serial PROPERTIES
      ENVIRONMENT "${pg_env}"
      FIXTURES_REQUIRED postgres_server
      LABELS postgres
      RUN_SERIAL TRUE
      TIMEOUT 300)
  else()
    add_test(NAME ${TARGET}_postgres COMMAND ${TARGET})
  endif()
  set_tests_properties(${TARGET}_postgres PROPERTIES
    ENVIRONMENT "${pg_env}"
    FIXTURES_REQUIRED postgres_server
    LABELS postgres
    RUN_SERIAL FALSE
    TIMEOUT 300)
endfunction()
