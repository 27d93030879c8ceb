find_package(Qt6 REQUIRED COMPONENTS WebSockets)

kv5_add_test(NAME ui_bridge_tests LABELS "ui;concurrency"
  SOURCES ui_bridge_test.cpp
  LIBS kv5uibridge)
target_include_directories(ui_bridge_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)

kv5_add_test(NAME ui_port_windows_tests LABELS ui
  SOURCES port_windows_test.cpp prompts_over_transport_test.cpp
  LIBS kv5ui kv5rpc kv5_test_support Qt6::WebSockets
  TIMEOUT 120)
target_include_directories(ui_port_windows_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
add_dependencies(ui_port_windows_tests korvel-sim)
