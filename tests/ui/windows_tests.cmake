# The main window, its pages, the tray menu and the about box, on the offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Test)
kv5_add_test(NAME ui_windows_tests LABELS ui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/about_dlg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kv5_manager_dlg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/preferences_dlg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/statistics_dlg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows_test_support.h
  LIBS kv5uiwindows kv5_test_support Qt6::Test)
set_target_properties(ui_windows_tests PROPERTIES AUTOMOC ON)
target_include_directories(ui_windows_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
