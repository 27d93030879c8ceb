# kv5_add_test(NAME <name> LABELS <label>... SOURCES <file>... [LIBS <lib>...] [TIMEOUT <s>])
#
# Builds one GoogleTest executable and registers each of its cases with ctest under the
# given labels (unit, integration, ui, slow, concurrency), and notes the executable for its
# labels' build targets (cmake/Kv5TestTargets.cmake).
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
    PROPERTIES TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 30)
  # Discovery writes the case names into <name>_TESTS; labels are set from there, since a
  # list of labels does not survive being passed through the discovery properties.
  set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake")
  file(WRITE "${label_file}"
    "if(${T_NAME}_TESTS)\n"
    "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
  kv5_tests_need(LABELS ${T_LABELS} TARGETS ${T_NAME})
endfunction()
