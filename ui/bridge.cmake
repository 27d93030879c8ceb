# The Qt side of the engine's window onto the person: the road from the strands to the main
# thread, and each port's windows on it.
add_library(kv5uibridge STATIC ui_bridge.cpp)
set_target_properties(kv5uibridge PROPERTIES AUTOMOC ON)
target_include_directories(kv5uibridge PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kv5uibridge PUBLIC Qt6::Widgets PRIVATE kv5_warnings)

add_library(kv5ui STATIC port_windows.cpp)
target_include_directories(kv5ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kv5ui PUBLIC kv5uibridge kv5server kv5uidialogs PRIVATE kv5_warnings)
