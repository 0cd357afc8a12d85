# The client connection's handling of what a server sends after the handshake: chunk stream, commands,
# replies, calls onto the client object, stream data and media.
parlivo_add_fuzzer(fuzz_rtmp_connection SOURCES ${CMAKE_CURRENT_LIST_DIR}/connection/fuzz_connection.cpp
  LIBS parlivo_rtmp)
