# The manager's pictures and its help: drawn icons, the help window and the help pages.
include(GNUInstallDirs)

set(KV5_HELP_DIR ${PROJECT_SOURCE_DIR}/res/help)
set(KV5_HELP_PAGES
  ${KV5_HELP_DIR}/index.html
  ${KV5_HELP_DIR}/main_window.html
  ${KV5_HELP_DIR}/connections_page.html
  ${KV5_HELP_DIR}/connect_dialog.html
  ${KV5_HELP_DIR}/options_page.html
  ${KV5_HELP_DIR}/printer_info_dialog.html)

add_library(kv5uihelp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/painted_icon_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_browser_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_window.cpp
  # The window reads the pages built into the program, wherever it is installed.
  ${KV5_HELP_DIR}/kv5_help.qrc)
set_target_properties(kv5uihelp PROPERTIES AUTOMOC ON AUTORCC ON)
target_include_directories(kv5uihelp PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kv5uihelp PUBLIC Qt6::Widgets PRIVATE kv5_warnings)

# The same pages beside the program, for reading them without it.
install(FILES ${KV5_HELP_PAGES} DESTINATION ${CMAKE_INSTALL_DATADIR}/KV5ManagerPlus/help)
