# Helpers shared by every folder.

# formpen_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable per library, discovered by CTest. Tests run from the
# source folder so that tests/data paths are stable; FORMPEN_TEST_DATA names it too.
function(formpen_add_test)
  if(NOT FORMPEN_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    FORMPEN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    FORMPEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 600 ${FORMPEN_TEST_ENVIRONMENT})
endfunction()

# The sanitizer build's tests (and the programs they start) leave out the
# leak reports of system libraries listed in tools/sanitizer/lsan.supp.
if(FORMPEN_SANITIZE)
  set(FORMPEN_TEST_ENVIRONMENT ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizer/lsan.supp:print_suppressions=0")
else()
  set(FORMPEN_TEST_ENVIRONMENT "")
endif()

# formpen_add_fuzz(NAME name SOURCE entry.cpp LIBS ... [CORPUS dir])
# With FORMPEN_FUZZ the entry becomes a libFuzzer binary; otherwise it is linked
# with a replay driver and CTest feeds it every file of the seed corpus.
function(formpen_add_fuzz)
  cmake_parse_arguments(F "" "NAME;SOURCE;CORPUS" "LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
  endif()
  # tools/fuzz.sh finds the seed corpus of an entry through this file.
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_corpora/${F_NAME} "${F_CORPUS}")
  if(FORMPEN_FUZZ)
    add_executable(fuzz_${F_NAME} ${F_SOURCE})
    target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
  elseif(FORMPEN_TESTS)
    add_executable(fuzz_${F_NAME} ${F_SOURCE} ${PROJECT_SOURCE_DIR}/base/src/fuzz_replay_main.cpp)
    target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_LIBS})
    add_test(NAME fuzz_replay.${F_NAME} COMMAND fuzz_${F_NAME} ${F_CORPUS})
    set_tests_properties(fuzz_replay.${F_NAME} PROPERTIES TIMEOUT 600 ${FORMPEN_TEST_ENVIRONMENT})
  endif()
endfunction()

# formpen_add_bench(NAME name SOURCES ... LIBS ...)
function(formpen_add_bench)
  if(NOT FORMPEN_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${B_NAME} ${B_SOURCES})
  target_link_libraries(bench_${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
