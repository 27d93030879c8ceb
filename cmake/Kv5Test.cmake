# kv5_add_test(NAME <name> LABELS <label>... SOURCES <file>... [LIBS <lib>...])
#
# Builds one GoogleTest executable and registers its cases with ctest under the
# given labels (unit, integration, ui, slow, concurrency).
find_package(GTest REQUIRED)
include(GoogleTest)

function(kv5_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main kv5_warnings)
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 30)
endfunction()
