# The main window, its two pages, the tray icon and the about box.
add_library(kv5uiwindows STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/about_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/cj_hyper_link.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kv5_manager_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kv5_manager_dlg.h
  ${CMAKE_CURRENT_SOURCE_DIR}/preferences_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/statistics_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/template_units.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tray_icon.cpp
)
set_target_properties(kv5uiwindows PROPERTIES AUTOMOC ON)
target_include_directories(kv5uiwindows PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kv5uiwindows PUBLIC Qt6::Widgets kv5server kv5uihelp PRIVATE kv5_warnings)
