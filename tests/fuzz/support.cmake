# The local store reads its document from disk, where anything may have been left.
parlivo_add_fuzzer(fuzz_support_localstore SOURCES ${CMAKE_CURRENT_LIST_DIR}/support/fuzz_localstore.cpp
  LIBS parlivo_platform)
