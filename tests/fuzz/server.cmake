# The RTMP server's client session: anything a client may send after the handshake.
parlivo_add_fuzzer(fuzz_rtmp_server_session SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtmp_server/fuzz_rtmp_server_session.cpp
  LIBS parlivo_rtmp_server)
