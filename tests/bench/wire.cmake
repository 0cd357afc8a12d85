# Chunk-stream parse and write throughput.
parlivo_add_bench(bench_rtmp_chunks SOURCES ${CMAKE_CURRENT_LIST_DIR}/wire/bench_chunks.cpp LIBS parlivo_rtmp)
