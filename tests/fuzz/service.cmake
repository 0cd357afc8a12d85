# What a client's call carries before the meeting or phone application acts on it, and the admin API's
# request handling (path, query and JSON body).
parlivo_add_fuzzer(fuzz_service_calls SOURCES ${CMAKE_CURRENT_LIST_DIR}/service/fuzz_service_calls.cpp
  LIBS parlivo_service_core)
parlivo_add_fuzzer(fuzz_service_admin SOURCES ${CMAKE_CURRENT_LIST_DIR}/service/fuzz_service_admin.cpp
  LIBS parlivo_service_core)
