# kv5_tests_need(LABELS <label>... TARGETS <target>...)
#
# Notes that the tests of those labels need those targets built: kv5_add_test notes its
# own executable, a test added with add_test notes the programs it runs. At the end of the
# top-level list, kv5_add_label_targets() makes one target per label, `tests_<label>`, and
# `tests_all` for every label but the benchmarks' and the fuzzers', so that a stage that
# runs one label builds just what that label runs.
function(kv5_tests_need)
  cmake_parse_arguments(N "" "" "LABELS;TARGETS" ${ARGN})
  foreach(label ${N_LABELS})
    set_property(GLOBAL APPEND PROPERTY KV5_TESTS_NEED_${label} ${N_TARGETS})
    set_property(GLOBAL APPEND PROPERTY KV5_TEST_LABELS ${label})
  endforeach()
endfunction()

function(kv5_add_label_targets)
  get_property(labels GLOBAL PROPERTY KV5_TEST_LABELS)
  list(REMOVE_DUPLICATES labels)
  add_custom_target(tests_all)
  foreach(label ${labels})
    get_property(targets GLOBAL PROPERTY KV5_TESTS_NEED_${label})
    list(REMOVE_DUPLICATES targets)
    add_custom_target(tests_${label})
    add_dependencies(tests_${label} ${targets})
    if(NOT label MATCHES "^(bench|fuzz)$")
      add_dependencies(tests_all ${targets})
    endif()
  endforeach()
endfunction()
