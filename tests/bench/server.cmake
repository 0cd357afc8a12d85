# The RTMP server under load: one screen-stream publisher relayed to many players on loopback. The
# server runs as its own process so its CPU time and memory can be read from /proc.
add_executable(parlivo_bench_rtmp_server ${CMAKE_CURRENT_LIST_DIR}/server/rtmp_bench_server.cpp)
target_link_libraries(parlivo_bench_rtmp_server PRIVATE parlivo_rtmp_server)
parlivo_warnings(parlivo_bench_rtmp_server)

parlivo_add_bench(bench_server_fanout SOURCES ${CMAKE_CURRENT_LIST_DIR}/server/bench_server_fanout.cpp
  LIBS parlivo_rtmp_server)
target_compile_definitions(bench_server_fanout PRIVATE PARLIVO_BENCH_SERVER="$<TARGET_FILE:parlivo_bench_rtmp_server>")
add_dependencies(bench_server_fanout parlivo_bench_rtmp_server)
