# Test registration. Every test, fuzz target and benchmark lives under tests/<kind>/...; its CTest label
# is that <kind> (unit, integration, interop, ui, e2e, faults, fuzz, bench), taken from the folder of the
# CMakeLists.txt that adds it, so a label cannot disagree with where the test lives.

# parlivo_test_kind(<out>): the first folder under tests/ of the current CMakeLists.txt.
function(parlivo_test_kind out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX MATCH "^[^/]+" kind "${rel}")
  if(kind STREQUAL "" OR kind STREQUAL "..")
    message(FATAL_ERROR "tests are added under tests/<kind>/, not from ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

# parlivo_add_test(NAME SOURCES ... LIBS ... [LABELS extra...] [ENV ...] [TIMEOUT seconds])
# One Qt Test executable per area, registered with CTest; always offscreen.
function(parlivo_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  parlivo_test_kind(kind)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
  parlivo_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${kind};${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PARLIVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENV}")
endfunction()

# parlivo_add_fuzzer(NAME SOURCES ... LIBS ...): a libFuzzer target (fuzz preset only) with a short run
# of it as a test.
set(PARLIVO_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs as a test")
function(parlivo_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  parlivo_test_kind(kind)
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY PARLIVO_FUZZERS ${name})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${PARLIVO_FUZZ_SECONDS} -rss_limit_mb=2048 -print_final_stats=1)
  set_tests_properties(${name} PROPERTIES LABELS ${kind} TIMEOUT 300
    ENVIRONMENT "QT_LOGGING_RULES=*=false;QT_QPA_PLATFORM=offscreen")
endfunction()

# parlivo_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program. Not registered with CTest:
# speed and memory goals are read from its output, never asserted in the suite.
function(parlivo_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
  parlivo_warnings(${name})
endfunction()
