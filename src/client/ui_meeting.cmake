# Screens, third share, in the Parlivo QML module (parlivo_ui, made by ui.cmake, which sorts before this
# file): the meeting screen with the host of the tablet's callout screens, and the chat screen with its
# row renderer and field skin, and their pictures.
if(NOT TARGET parlivo_ui)
  message(FATAL_ERROR "ui_meeting.cmake adds to the Parlivo QML module: ui.cmake must come first")
endif()

target_sources(parlivo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/views/meeting/CMeetingView.h
  ${CMAKE_CURRENT_LIST_DIR}/views/meeting/CMeetingView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/views/meeting/CalloutViewHost.h
  ${CMAKE_CURRENT_LIST_DIR}/views/meeting/CalloutViewHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/views/chat/CChatView.h
  ${CMAKE_CURRENT_LIST_DIR}/views/chat/CChatView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/component/chat/CChatListItemRenderer.h
  ${CMAKE_CURRENT_LIST_DIR}/component/chat/CChatListItemRenderer.cpp
)
# the generated type registrations name the headers by file name
target_include_directories(parlivo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/views/meeting ${CMAKE_CURRENT_LIST_DIR}/views/chat
  ${CMAKE_CURRENT_LIST_DIR}/component/chat)
qt_target_qml_sources(parlivo_ui QML_FILES
  views/meeting/MeetingView.qml
  views/chat/ChatView.qml
  component/chat/ChatListItemRenderer.qml
  component/chat/ChatTextInputSkin.qml
)

# ---- pictures of these screens, drawn at build time ----
add_executable(parlivo_make_meeting_chat_assets ${CMAKE_CURRENT_LIST_DIR}/assets/make_meeting_chat_assets.cpp)
target_link_libraries(parlivo_make_meeting_chat_assets PRIVATE Qt6::Gui)
parlivo_warnings(parlivo_make_meeting_chat_assets)
set(parlivo_meeting_chat_asset_names)
foreach(base meeting/pointer chat/bubble-host chat/bubble-participant chat/chat-input)
  list(APPEND parlivo_meeting_chat_asset_names assets/mobile/${base}.png assets/mobile/${base}@2x.png)
endforeach()
set(parlivo_meeting_chat_asset_dir ${CMAKE_CURRENT_BINARY_DIR}/generated_meeting_chat_assets)
set(parlivo_meeting_chat_asset_files)
foreach(name ${parlivo_meeting_chat_asset_names})
  list(APPEND parlivo_meeting_chat_asset_files ${parlivo_meeting_chat_asset_dir}/${name})
endforeach()
add_custom_command(
  OUTPUT ${parlivo_meeting_chat_asset_files}
  COMMAND parlivo_make_meeting_chat_assets ${parlivo_meeting_chat_asset_dir} ${parlivo_meeting_chat_asset_names}
  DEPENDS parlivo_make_meeting_chat_assets
  COMMENT "Drawing the meeting and chat screens' pictures"
  VERBATIM)
set_source_files_properties(${parlivo_meeting_chat_asset_files} PROPERTIES GENERATED TRUE)
qt_add_resources(parlivo_ui "parlivo_meeting_chat_assets"
  PREFIX "/"
  BASE ${parlivo_meeting_chat_asset_dir}
  FILES ${parlivo_meeting_chat_asset_files})
