# Shared object bodies: the codec, the server's registry and the client's object behind it.
parlivo_add_fuzzer(fuzz_rtmp_sharedobject SOURCES ${CMAKE_CURRENT_LIST_DIR}/sharedobject/fuzz_sharedobject.cpp
  LIBS parlivo_rtmp_server)
