# The meeting service with 100 attendees of our own client library in one process: how long one chat
# message takes to reach all of them, and the service's memory per attendee (the service runs as a
# child process so its memory is its own).
if(TARGET parlivo-service)
  parlivo_add_bench(bench_service SOURCES ${CMAKE_CURRENT_LIST_DIR}/service/bench_service.cpp
    LIBS parlivo_rtmp Qt6::Network)
  target_compile_definitions(bench_service PRIVATE PARLIVO_SERVICE_EXE="$<TARGET_FILE:parlivo-service>")
  add_dependencies(bench_service parlivo-service)
endif()
