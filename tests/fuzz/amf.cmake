# The AMF decoders read every command, data and shared object body a peer sends.
parlivo_add_fuzzer(fuzz_rtmp_amf0 SOURCES ${CMAKE_CURRENT_LIST_DIR}/amf/fuzz_amf0.cpp LIBS parlivo_rtmp)
parlivo_add_fuzzer(fuzz_rtmp_amf3 SOURCES ${CMAKE_CURRENT_LIST_DIR}/amf/fuzz_amf3.cpp LIBS parlivo_rtmp)
parlivo_add_fuzzer(fuzz_rtmp_amf_command SOURCES ${CMAKE_CURRENT_LIST_DIR}/amf/fuzz_amf_command.cpp LIBS parlivo_rtmp)
