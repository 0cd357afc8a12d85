# The tunnel's HTTP parsers: server-side requests and client-side responses.
parlivo_add_fuzzer(fuzz_rtmpt_request SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtmpt/fuzz_rtmpt_request.cpp LIBS parlivo_rtmp)
parlivo_add_fuzzer(fuzz_rtmpt_response SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtmpt/fuzz_rtmpt_response.cpp LIBS parlivo_rtmp)
