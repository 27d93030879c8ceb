kv5_add_test(NAME ui_bridge_tests LABELS "ui;concurrency"
  SOURCES ui_bridge_test.cpp
  LIBS kv5uibridge)
target_include_directories(ui_bridge_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
