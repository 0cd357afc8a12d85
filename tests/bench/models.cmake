# The chat list under load: a 10000-message history arriving at once (time until the list model holds
# it all, heap per message), and 3000 messages one by one while the list is observed (no growth beyond
# the messages themselves).
parlivo_add_bench(bench_client_models SOURCES ${CMAKE_CURRENT_LIST_DIR}/models/bench_models.cpp LIBS parlivo_client parlivo_rtmp_server)
