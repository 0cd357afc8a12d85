# Video decode and hand-off cost per frame against ffmpeg on the same files, and audio latency from
# message arrival to the output. Makes its input with ffmpeg when it starts.
parlivo_add_bench(bench_media SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/bench_media.cpp
  LIBS parlivo_media parlivo_media_testsupport)
