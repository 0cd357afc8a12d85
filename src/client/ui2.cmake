# Screens, second share, in the Parlivo QML module (parlivo_ui, made by ui.cmake, which sorts before
# this file): the zoom-and-pan container of the shared screen, the participants screen with its row and
# header bar, the info screen and the profile picture frames, and their pictures.
if(NOT TARGET parlivo_ui)
  message(FATAL_ERROR "ui2.cmake adds to the Parlivo QML module: ui.cmake must come first")
endif()

target_sources(parlivo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gesture/GestureContainer.h
  ${CMAKE_CURRENT_LIST_DIR}/gesture/GestureContainer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/component/participant/ParticipantCollection.h
  ${CMAKE_CURRENT_LIST_DIR}/component/participant/ParticipantCollection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/component/profile/CProfileImage.h
  ${CMAKE_CURRENT_LIST_DIR}/component/profile/CProfileImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/views/renderer/CParticipantListItem.h
  ${CMAKE_CURRENT_LIST_DIR}/views/renderer/CParticipantListItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/views/participant/CParticipantView.h
  ${CMAKE_CURRENT_LIST_DIR}/views/participant/CParticipantView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/views/info/CInfoView.h
  ${CMAKE_CURRENT_LIST_DIR}/views/info/CInfoView.cpp
)
# the generated type registrations name the headers by file name
target_include_directories(parlivo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gesture ${CMAKE_CURRENT_LIST_DIR}/component/participant
  ${CMAKE_CURRENT_LIST_DIR}/component/profile ${CMAKE_CURRENT_LIST_DIR}/views/renderer
  ${CMAKE_CURRENT_LIST_DIR}/views/participant ${CMAKE_CURRENT_LIST_DIR}/views/info)
qt_target_qml_sources(parlivo_ui QML_FILES
  views/participant/ParticipantView.qml
  views/renderer/ParticipantListItem.qml
  views/info/InfoView.qml
  component/participant/ParticipantBar.qml
  component/profile/ProfileImage.qml
  component/profile/ProfileImageLarge.qml
)

# ---- pictures of these screens, drawn at build time ----
add_executable(parlivo_make_screen_assets ${CMAKE_CURRENT_LIST_DIR}/assets/make_screen_assets.cpp)
target_link_libraries(parlivo_make_screen_assets PRIVATE Qt6::Gui)
parlivo_warnings(parlivo_make_screen_assets)
set(parlivo_screen_asset_names)
foreach(base profile-default profile-blank profile-default-sm profile-blank-sm participant-bar)
  list(APPEND parlivo_screen_asset_names assets/mobile/${base}.png assets/mobile/${base}@2x.png)
endforeach()
set(parlivo_screen_asset_dir ${CMAKE_CURRENT_BINARY_DIR}/generated_screen_assets)
set(parlivo_screen_asset_files)
foreach(name ${parlivo_screen_asset_names})
  list(APPEND parlivo_screen_asset_files ${parlivo_screen_asset_dir}/${name})
endforeach()
add_custom_command(
  OUTPUT ${parlivo_screen_asset_files}
  COMMAND parlivo_make_screen_assets ${parlivo_screen_asset_dir} ${parlivo_screen_asset_names}
  DEPENDS parlivo_make_screen_assets
  COMMENT "Drawing the info and participants screens' pictures"
  VERBATIM)
set_source_files_properties(${parlivo_screen_asset_files} PROPERTIES GENERATED TRUE)
qt_add_resources(parlivo_ui "parlivo_screen_assets"
  PREFIX "/"
  BASE ${parlivo_screen_asset_dir}
  FILES ${parlivo_screen_asset_files})
