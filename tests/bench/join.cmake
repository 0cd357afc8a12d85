# Join and rejoin latency of a Meeting on loopback against the floor of a bare connect.
add_executable(bench_join ${CMAKE_CURRENT_LIST_DIR}/join/bench_join.cpp)
target_link_libraries(bench_join PRIVATE parlivo_client parlivo_rtmp_server)
parlivo_warnings(bench_join)
