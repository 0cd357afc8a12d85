# Shared objects: the message codec, the server's registry and the client's remote object.
target_sources(parlivo_rtmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SharedObjectMessage.h ${CMAKE_CURRENT_LIST_DIR}/SharedObjectMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerSharedObjects.h ${CMAKE_CURRENT_LIST_DIR}/ServerSharedObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedObjectChannel.h
  ${CMAKE_CURRENT_LIST_DIR}/RemoteSharedObject.h ${CMAKE_CURRENT_LIST_DIR}/RemoteSharedObject.cpp
)
