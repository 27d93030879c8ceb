# The engine's dialogs and their list control, on the offscreen platform.
kv5_add_test(NAME ui_dialogs_tests LABELS ui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/auto_size_list_ctrl_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connect_printer_dlg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/prn_info_dlg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/status_dialog_test.cpp
  LIBS kv5uidialogs)
target_include_directories(ui_dialogs_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
