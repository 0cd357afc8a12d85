# The RTMP tunnel over HTTP: request/response parsers, the client transport and the server's sessions.
target_sources(parlivo_rtmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RtmptHttp.h ${CMAKE_CURRENT_LIST_DIR}/RtmptHttp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtmptTransport.h ${CMAKE_CURRENT_LIST_DIR}/RtmptTransport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtmptServer.h ${CMAKE_CURRENT_LIST_DIR}/RtmptServer.cpp
)
