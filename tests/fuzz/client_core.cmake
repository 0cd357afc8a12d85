# The query-string parser and the number reader take text from the web API and from launch links.
parlivo_add_fuzzer(fuzz_client_core_query_string
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_core/fuzz_query_string.cpp
  LIBS parlivo_client)
