# AMF command and metadata throughput.
parlivo_add_bench(bench_rtmp_amf SOURCES ${CMAKE_CURRENT_LIST_DIR}/amf/bench_amf.cpp LIBS parlivo_rtmp)
