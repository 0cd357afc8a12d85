# Presentation models: the main view model with its shared-screen and audio streams, the chat model
# with its list, the model dispatcher, and the VoIP phone manager.
target_sources(parlivo_client PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/enum/Texts.h
  ${CMAKE_CURRENT_LIST_DIR}/model/presentation/PropertyChangeEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/model/presentation/ModelEventDispatcher.h
  ${CMAKE_CURRENT_LIST_DIR}/model/presentation/ModelEventDispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model/presentation/PresenterViewStates.h
  ${CMAKE_CURRENT_LIST_DIR}/model/presentation/MainViewPresentationModel.h
  ${CMAKE_CURRENT_LIST_DIR}/model/presentation/MainViewPresentationModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model/presentation/ChatMessageList.h
  ${CMAKE_CURRENT_LIST_DIR}/model/presentation/ChatMessageList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model/presentation/ChatViewPresentationModel.h
  ${CMAKE_CURRENT_LIST_DIR}/model/presentation/ChatViewPresentationModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities/ListUtilities.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/ListUtilities.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities/IVoipManager.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/StubIVoipManager.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/VoipMananger.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/VoipMananger.cpp
)
# The models play and publish through the media library (audio player, microphone).
target_link_libraries(parlivo_client PUBLIC parlivo_media)
