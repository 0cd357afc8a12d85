# The client connection and its streams: connect, calls, the client object, play and publish.
target_sources(parlivo_rtmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConnectionLogging.h ${CMAKE_CURRENT_LIST_DIR}/ConnectionLogging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusCodes.h
  ${CMAKE_CURRENT_LIST_DIR}/ClientObjectDispatch.h ${CMAKE_CURRENT_LIST_DIR}/ClientObjectDispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaConnection.h ${CMAKE_CURRENT_LIST_DIR}/MediaConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaStream.h ${CMAKE_CURRENT_LIST_DIR}/MediaStream.cpp
)
