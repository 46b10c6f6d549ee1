# Unit tests of the Oracle function semantics (no database needed).
add_executable(oracle_functions_test ${CMAKE_CURRENT_LIST_DIR}/oracle_functions_test.cpp)
target_link_libraries(oracle_functions_test PRIVATE oracle_functions GTest::gtest_main)
gtest_discover_tests(oracle_functions_test PROPERTIES LABELS unit)
