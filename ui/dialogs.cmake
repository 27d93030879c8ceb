# The engine's dialogs: connect, device information, status window, and their list control.
add_library(kv5uidialogs STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/auto_size_list_ctrl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/auto_size_list_ctrl.h
  ${CMAKE_CURRENT_SOURCE_DIR}/connect_printer_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/connect_printer_dlg.h
  ${CMAKE_CURRENT_SOURCE_DIR}/dialog_units.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/dialog_units.h
  ${CMAKE_CURRENT_SOURCE_DIR}/prn_info_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/prn_info_dlg.h
  ${CMAKE_CURRENT_SOURCE_DIR}/status_dialog.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/status_dialog.h
)
set_target_properties(kv5uidialogs PROPERTIES AUTOMOC ON)
target_include_directories(kv5uidialogs PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kv5uidialogs PUBLIC Qt6::Widgets kv5core kv5uihelp PRIVATE kv5_warnings)
