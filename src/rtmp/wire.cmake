# The wire layer: handshake, chunk stream, protocol control, byte transports and the session that ties
# them together for either side of a connection.
target_sources(parlivo_rtmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RtmpMessage.h ${CMAKE_CURRENT_LIST_DIR}/RtmpMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Handshake.h ${CMAKE_CURRENT_LIST_DIR}/Handshake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChunkReader.h ${CMAKE_CURRENT_LIST_DIR}/ChunkReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChunkWriter.h ${CMAKE_CURRENT_LIST_DIR}/ChunkWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlProtocol.h ${CMAKE_CURRENT_LIST_DIR}/ControlProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transport.h
  ${CMAKE_CURRENT_LIST_DIR}/TransportSocket.h ${CMAKE_CURRENT_LIST_DIR}/TransportSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransportPipe.h ${CMAKE_CURRENT_LIST_DIR}/TransportPipe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WireSession.h ${CMAKE_CURRENT_LIST_DIR}/WireSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WireLogging.h ${CMAKE_CURRENT_LIST_DIR}/WireLogging.cpp
)
