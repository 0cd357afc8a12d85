target_sources(parlivo_client PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Main.h ${CMAKE_CURRENT_LIST_DIR}/Main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control/EventJson.h ${CMAKE_CURRENT_LIST_DIR}/control/EventJson.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net/NetConnectionClient.h ${CMAKE_CURRENT_LIST_DIR}/net/NetConnectionClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model/domain/Meeting.h ${CMAKE_CURRENT_LIST_DIR}/model/domain/Meeting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model/StreamViewerModelLocator.h ${CMAKE_CURRENT_LIST_DIR}/model/StreamViewerModelLocator.cpp
)
target_link_libraries(parlivo_client PUBLIC parlivo_rtmp)
