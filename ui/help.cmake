# The manager's pictures and its help: drawn icons, the help window and the help pages.
add_library(kv5uihelp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/painted_icon_engine.cpp)
set_target_properties(kv5uihelp PROPERTIES AUTOMOC ON AUTORCC ON)
target_include_directories(kv5uihelp PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kv5uihelp PUBLIC Qt6::Widgets PRIVATE kv5_warnings)
