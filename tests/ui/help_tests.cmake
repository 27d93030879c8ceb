# The manager's help window, its pages and its pictures, on the offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Test)
kv5_add_test(NAME ui_help_tests LABELS ui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/help_window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_icons_test.cpp
  LIBS kv5uihelp Qt6::Test)
target_include_directories(ui_help_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
