# The wire layer's parsers of peer bytes: the chunk stream (any chunk size), and both handshake sides.
parlivo_add_fuzzer(fuzz_rtmp_chunk_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/wire/fuzz_chunk_reader.cpp LIBS parlivo_rtmp)
parlivo_add_fuzzer(fuzz_rtmp_client_handshake
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wire/fuzz_client_handshake.cpp LIBS parlivo_rtmp)
parlivo_add_fuzzer(fuzz_rtmp_server_handshake
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wire/fuzz_server_handshake.cpp LIBS parlivo_rtmp)
