# The RTMP server: listeners, client sessions, the live stream registry and local publishing.
target_sources(parlivo_rtmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ServerLogging.h ${CMAKE_CURRENT_LIST_DIR}/ServerLogging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamRegistry.h ${CMAKE_CURRENT_LIST_DIR}/StreamRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerSession.h ${CMAKE_CURRENT_LIST_DIR}/ServerSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtmpServer.h ${CMAKE_CURRENT_LIST_DIR}/RtmpServer.cpp
)
