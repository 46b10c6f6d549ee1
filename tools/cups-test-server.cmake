# A private CUPS server for the label tests.
#
# include() this file where the tests are declared. It adds two CTest fixture
# tests, cups_server_start and cups_server_stop, that run a cupsd of its own in
# ${CMAKE_BINARY_DIR}/cupstest through tools/cups-test-server, with two raw
# queues whose devices are printer peers; CTest runs them only when a test
# that requires the cups_server fixture is selected.
#
# station_require_cups(TEST) gives TEST the fixture and the environment:
#   CUPS_SERVER               the private server (127.0.0.1:PORT)
#   STATION_TEST_CUPS_INFO    its cups.info (queues and the peers' job folders)
include_guard(GLOBAL)

set(STATION_CUPS_TEST_SERVER ${CMAKE_CURRENT_LIST_DIR}/cups-test-server)
set(STATION_CUPS_TEST_DIR ${CMAKE_BINARY_DIR}/cupstest)

add_test(NAME cups_server_start
  COMMAND ${STATION_CUPS_TEST_SERVER} start ${STATION_CUPS_TEST_DIR} $<TARGET_FILE:printer-peer>)
set_tests_properties(cups_server_start PROPERTIES FIXTURES_SETUP cups_server LABELS unit TIMEOUT 60)
add_test(NAME cups_server_stop COMMAND ${STATION_CUPS_TEST_SERVER} stop ${STATION_CUPS_TEST_DIR})
set_tests_properties(cups_server_stop PROPERTIES FIXTURES_CLEANUP cups_server LABELS unit TIMEOUT 60)

function(station_require_cups TEST)
  get_test_property(${TEST} ENVIRONMENT environment)
  if(NOT environment)
    set(environment "")
  endif()
  # The server's address is only known once it runs: the tests read it from cups.info.
  # (Named here, not through the include's variable: a second include() from
  # another folder is skipped by the guard and leaves that folder without it.)
  list(APPEND environment "STATION_TEST_CUPS_INFO=${CMAKE_BINARY_DIR}/cupstest/cups.info")
  get_test_property(${TEST} FIXTURES_REQUIRED fixtures)
  if(NOT fixtures)
    set(fixtures "")
  endif()
  list(APPEND fixtures cups_server)
  # The tests share the server's queues and the printer peers behind them and
  # count the jobs those receive: one such test at a time.
  set_tests_properties(${TEST} PROPERTIES
    FIXTURES_REQUIRED "${fixtures}"
    RESOURCE_LOCK cups_queues
    ENVIRONMENT "${environment}")
endfunction()
