# Helpers shared by every folder.

# Build settings of every target: unity batches and precompiled headers.
# The top CMakeLists applies formpen_build_settings to each target of each
# folder once all are defined, so a new folder needs nothing for it. A source
# that cannot share a batch (clashing file-local names, macros), or a target
# that cannot batch at all, is listed in cmake/UnityExclude.cmake; a target with
# the property FORMPEN_BUILD_SETTINGS OFF is left alone.
set(FORMPEN_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
include(UnityExclude)
# Heavy headers most sources include; tests add GoogleTest's, the window targets Qt's.
set(FORMPEN_PCH_HEADERS
  <algorithm> <cstdint> <cstring> <filesystem> <fstream> <functional> <map> <memory>
  <sstream> <string> <vector> <unicode/unistr.h>)
set(FORMPEN_PCH_TEST_HEADERS <gmock/gmock.h> <gtest/gtest.h>)
set(FORMPEN_PCH_QT_HEADERS
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDialogButtonBox> <QHBoxLayout>
  <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMainWindow> <QMdiArea> <QMenu> <QMessageBox>
  <QMouseEvent> <QPainter> <QProgressBar> <QPushButton> <QTimer> <QToolBar> <QToolButton>
  <QVBoxLayout> <QWidget>)

# Precompiled headers (GCC): one compiled header for each kind of target, made once by a small
# donor target and used by every target of that kind (REUSE_FROM): the test programs (GoogleTest,
# the standard library, ICU) and the Qt window libraries and their tests (Qt Widgets). One header
# per target costs more than it saves next to unity batches. GCC uses a compiled header only where
# the flags it checks agree (PIE against PIC, the sanitizers, macros the headers test) and parses
# the header text otherwise, so a donor takes its users' flags.
function(formpen_pch_donors)
  if(NOT FORMPEN_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/pch/donor.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// Compiled for its target's precompiled header only.\n")
  if(FORMPEN_TESTS AND TARGET GTest::gtest)
    # Test executables compile as PIE.
    add_library(formpen_pch_tests OBJECT ${src})
    set_target_properties(formpen_pch_tests PROPERTIES POSITION_INDEPENDENT_CODE OFF FORMPEN_BUILD_SETTINGS OFF)
    target_compile_options(formpen_pch_tests PRIVATE -fPIE)
    formpen_test_code_flags(formpen_pch_tests)
    target_link_libraries(formpen_pch_tests PRIVATE GTest::gmock GTest::gtest)
    formpen_pch_headers(formpen_pch_tests ${FORMPEN_PCH_HEADERS} ${FORMPEN_PCH_TEST_HEADERS})
  endif()
  find_package(Qt6 QUIET COMPONENTS Widgets)
  if(TARGET Qt6::Widgets)
    # Qt's targets compile as PIC, its test programs too.
    add_library(formpen_pch_qt OBJECT ${src})
    set_target_properties(formpen_pch_qt PROPERTIES FORMPEN_BUILD_SETTINGS OFF)
    target_link_libraries(formpen_pch_qt PRIVATE Qt6::Widgets)
    formpen_pch_headers(formpen_pch_qt ${FORMPEN_PCH_HEADERS} ${FORMPEN_PCH_QT_HEADERS})
  endif()
endfunction()

# C++ only: a C source of the target compiles without them.
function(formpen_pch_headers target)
  set(pch)
  foreach(h IN LISTS ARGN)
    string(REPLACE ">" "$<ANGLE-R>" h "${h}")
    list(APPEND pch "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${pch})
endfunction()

# The donor whose compiled header TARGET uses, or "" for none.
function(formpen_pch_donor_of target out)
  set(donor "")
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(NOT libs)
    set(libs)
  endif()
  list(FILTER libs INCLUDE REGEX "^(Qt6::|fptest_support$|.*_window$)")
  if(TARGET formpen_pch_qt AND libs MATCHES "Qt6::|_window")
    set(donor formpen_pch_qt)
  elseif(TARGET formpen_pch_tests AND "fptest_support" IN_LIST libs)
    set(donor formpen_pch_tests)
  endif()
  set(${out} ${donor} PARENT_SCOPE)
endfunction()

# Shared libraries without Qt bind the calls to their own functions at link time and pack their
# relative relocations: fewer symbol look-ups and relocation pages when a process starts, and
# calls inside a library that skip the PLT. Libraries linking Qt are left as they are: Qt's
# connections compare member-function addresses taken in different libraries.
option(FORMPEN_SYMBOLIC_FUNCTIONS "Link shared libraries without Qt with -Bsymbolic-functions" ON)
function(formpen_shared_link_settings target type)
  if(NOT FORMPEN_SYMBOLIC_FUNCTIONS OR NOT type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY)$")
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(libs MATCHES "Qt6::|_window")
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,-O1 -Wl,-Bsymbolic-functions -Wl,-z,pack-relative-relocs)
endfunction()

function(formpen_build_settings target)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  get_target_property(wanted ${target} FORMPEN_BUILD_SETTINGS)
  if(imported OR wanted STREQUAL "OFF" OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  formpen_pch_donor_of(${target} donor)
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
  formpen_shared_link_settings(${target} ${type})
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  list(LENGTH sources count)
  # A target of one or two sources gains nothing from batches.
  if(count LESS 3)
    return()
  endif()
  if(FORMPEN_UNITY AND NOT target IN_LIST FORMPEN_UNITY_OFF_TARGETS)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${FORMPEN_UNITY_BATCH_SIZE})
  endif()
endfunction()

# formpen_apply_build_settings(DIR): formpen_build_settings on every target
# defined in DIR and the folders below it; the sources FORMPEN_UNITY_EXCLUDE
# names (cmake/UnityExclude.cmake) compile on their own.
function(formpen_apply_build_settings dir)
  set(excluded)
  foreach(f IN LISTS FORMPEN_UNITY_EXCLUDE)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${f})
      list(APPEND excluded ${PROJECT_SOURCE_DIR}/${f})
    endif()
  endforeach()
  if(excluded)
    set_source_files_properties(${excluded} DIRECTORY ${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    formpen_build_settings(${t})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    formpen_apply_build_settings(${d})
  endforeach()
endfunction()

# The test programs' own code (assertions, fixtures, fuzz entries in replay) compiles with less
# optimisation and line tables only: most of the build's time goes into it, and -O2 -g buys nothing
# there. The libraries they test keep the build type's flags.
set(FORMPEN_TEST_CODE_FLAGS "-O1;-g1" CACHE STRING
    "Compile flags of the test programs' own sources in RelWithDebInfo builds")
# GCC 12 warns falsely inside libstdc++ of strings joined from a literal (its bugs 105329 and
# kin); which lines it names follows the inlining, and so the unity batches and the length of the
# checkout's path in the literals. The programs that test and measure, whose code joins such
# strings everywhere, leave those four off.
function(formpen_gcc12_string_warnings_off target)
  target_compile_options(${target} PRIVATE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread;-Wno-restrict>)
endfunction()

# FORMPEN_DEBUG_INFO, given, is the debug information of the test code too: a -g of these flags
# after it would also keep GCC from using the window targets' compiled header in the window tests
# when it is -g0 (a header made without debug information serves no source with it).
function(formpen_test_code_flags target)
  set(flags ${FORMPEN_TEST_CODE_FLAGS})
  if(FORMPEN_DEBUG_INFO)
    list(FILTER flags EXCLUDE REGEX "^-g")
  endif()
  if(flags)
    target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:${flags}>")
  endif()
endfunction()

# formpen_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable per library, discovered by CTest. Tests run from the
# source folder so that tests/data paths are stable; FORMPEN_TEST_DATA names it too.
function(formpen_add_test)
  if(NOT FORMPEN_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  formpen_test_code_flags(${T_NAME})
  # A fixture in an unnamed namespace is the base of its TEST_F classes; GCC warns about that
  # outside the main file, which in a unity batch every test source is.
  target_compile_options(${T_NAME} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  formpen_gcc12_string_warnings_off(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} fptest_support GTest::gmock GTest::gtest GTest::gtest_main)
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
# Every test (and what it starts) keeps what a process caches for the next one in a
# folder of the build tree, never in the user's cache folder; tests running at once share it.
set(FORMPEN_TEST_ENVIRONMENT ENVIRONMENT_MODIFICATION "XDG_CACHE_HOME=set:${CMAKE_BINARY_DIR}/Testing/cache")
if(FORMPEN_SANITIZE)
  list(APPEND FORMPEN_TEST_ENVIRONMENT ENVIRONMENT
       "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizer/lsan.supp:print_suppressions=0")
endif()

# formpen_add_fuzz(NAME name SOURCE entry.cpp LIBS ... [CORPUS dir] [PROGRAM name])
# With FORMPEN_FUZZ the entry becomes a libFuzzer binary fuzz_NAME. Otherwise
# fuzz_NAME is an object library with the entry under a name of its own, and one
# replay program per folder (fuzz_replay_FOLDER, made at the end of the folder's
# CMakeLists; PROGRAM names another, for entries that link less than the folder's others)
# holds every entry of the folder; CTest's fuzz_replay.NAME feeds the
# entry every file of its seed corpus. One program per folder saves a link per entry.
# Inputs too slow to be seeds lie beside the corpus, in the same path with slow/ for
# corpus/: no fuzzer mutates them; CTest's fuzz_replay_slow.NAME feeds them to the entry,
# and tools/fuzz.sh --replay runs each once within its limits (tools/fuzz-limits.txt).
function(formpen_add_fuzz)
  cmake_parse_arguments(F "" "NAME;SOURCE;CORPUS;PROGRAM" "LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
  endif()
  string(REPLACE "/fuzz/corpus/" "/fuzz/slow/" slow "${F_CORPUS}")
  if(slow STREQUAL F_CORPUS OR NOT IS_DIRECTORY ${slow})
    set(slow "")
  endif()
  # tools/fuzz.sh finds the seed corpus and the slow inputs of an entry through these files.
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_corpora/${F_NAME} "${F_CORPUS}")
  if(slow)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz_slow/${F_NAME} "${slow}")
  else()
    file(REMOVE ${CMAKE_BINARY_DIR}/fuzz_slow/${F_NAME})
  endif()
  if(FORMPEN_FUZZ)
    add_executable(fuzz_${F_NAME} ${F_SOURCE})
    target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
  elseif(FORMPEN_TESTS)
    string(MAKE_C_IDENTIFIER "${F_NAME}" id)
    add_library(fuzz_${F_NAME} OBJECT ${F_SOURCE})
    formpen_test_code_flags(fuzz_${F_NAME})
    formpen_gcc12_string_warnings_off(fuzz_${F_NAME})
    target_compile_definitions(fuzz_${F_NAME} PRIVATE LLVMFuzzerTestOneInput=formpen_fuzz_entry_${id})
    target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_LIBS})
    set(program ${F_PROGRAM})
    if(NOT program)
      file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
      string(MAKE_C_IDENTIFIER "${folder}" folder)
      set(program fuzz_replay_${folder})
    endif()
    get_property(programs DIRECTORY PROPERTY FORMPEN_FUZZ_PROGRAMS)
    if(NOT program IN_LIST programs)
      set_property(DIRECTORY APPEND PROPERTY FORMPEN_FUZZ_PROGRAMS ${program})
      # The name written into the call: a deferred call's variables are read when it runs.
      cmake_language(EVAL CODE "cmake_language(DEFER CALL formpen_fuzz_replay_program [[${program}]])")
    endif()
    set_property(DIRECTORY APPEND PROPERTY FORMPEN_FUZZ_ENTRIES_${program} ${F_NAME})
    # The program links them itself: an object library's own objects (an OBJECT library among
    # the LIBS) reach only what links it directly.
    set_property(DIRECTORY APPEND PROPERTY FORMPEN_FUZZ_LIBS_${program} ${F_LIBS})
    add_test(NAME fuzz_replay.${F_NAME} COMMAND ${program} ${F_NAME} ${F_CORPUS})
    set_tests_properties(fuzz_replay.${F_NAME} PROPERTIES TIMEOUT 600 ${FORMPEN_TEST_ENVIRONMENT})
    if(slow)
      add_test(NAME fuzz_replay_slow.${F_NAME} COMMAND ${program} ${F_NAME} ${slow})
      set_tests_properties(fuzz_replay_slow.${F_NAME} PROPERTIES TIMEOUT 600 ${FORMPEN_TEST_ENVIRONMENT})
    endif()
  endif()
endfunction()

# The replay program of the folder's fuzz entries, with the table of their names
# that its driver (base/fuzzreplay) looks the first argument up in.
function(formpen_fuzz_replay_program program)
  get_property(entries DIRECTORY PROPERTY FORMPEN_FUZZ_ENTRIES_${program})
  set(declarations "")
  set(rows "")
  foreach(e IN LISTS entries)
    string(MAKE_C_IDENTIFIER "${e}" id)
    string(APPEND declarations "extern \"C\" int formpen_fuzz_entry_${id}(const uint8_t* data, size_t size);\n")
    string(APPEND rows "    {\"${e}\", formpen_fuzz_entry_${id}},\n")
  endforeach()
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${program}_entries.cpp)
  file(CONFIGURE OUTPUT ${table} CONTENT
    "// Written by formpen_fuzz_replay_program (cmake/Formpen.cmake).\n#include \"fuzz_replay.h\"\n\n${declarations}\nnamespace fpfuzz {\n\nconst ReplayEntry kReplayEntries[] = {\n${rows}    {nullptr, nullptr},\n};\n\n}  // namespace fpfuzz\n")
  add_executable(${program} ${table})
  formpen_test_code_flags(${program})
  get_property(libs DIRECTORY PROPERTY FORMPEN_FUZZ_LIBS_${program})
  list(REMOVE_DUPLICATES libs)
  list(TRANSFORM entries PREPEND fuzz_ OUTPUT_VARIABLE objects)
  target_link_libraries(${program} PRIVATE ${objects} ${libs} fpfuzz_replay)
endfunction()

# formpen_add_bench(NAME name SOURCES ... LIBS ...)
function(formpen_add_bench)
  if(NOT FORMPEN_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${B_NAME} ${B_SOURCES})
  formpen_gcc12_string_warnings_off(bench_${B_NAME})
  target_link_libraries(bench_${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# formpen_soname(LIBRARY VAR): the soname recorded in a shared library's dynamic section (the name
# a program linked against it would ask for), for the libraries opened at their first use.
function(formpen_soname library var)
  get_filename_component(real ${library} REALPATH)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${real} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
  if(NOT rc EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "No soname found in ${library}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# formpen_library_file(LIBRARY VAR): the file a library opened at its first use is opened by: its
# soname in the system's folder where the build found it, a full path, so that the loader never
# looks for it along run paths, LD_LIBRARY_PATH or the working folder.
function(formpen_library_file library var)
  formpen_soname(${library} soname)
  get_filename_component(dir ${library} DIRECTORY)
  if(NOT EXISTS ${dir}/${soname})
    get_filename_component(real ${library} REALPATH)
    get_filename_component(dir ${real} DIRECTORY)
  endif()
  if(NOT IS_ABSOLUTE ${dir} OR NOT EXISTS ${dir}/${soname})
    message(FATAL_ERROR "No ${soname} beside ${library}")
  endif()
  set(${var} ${dir}/${soname} PARENT_SCOPE)
endfunction()

# formpen_export_map(TARGET): the shared library exports only what its exports.map (beside its
# CMakeLists) lists: the classes and calls other libraries, programs and tests use. Optimised builds
# only: unoptimised code calls out of line what optimised code inlines (a Debug test may reach any
# internal destructor or vtable), and the sanitizer and fuzzing builds' checks of dynamic types
# reach the type information of every class a library uses from another.
function(formpen_export_map target)
  if(FORMPEN_SANITIZE OR FORMPEN_FUZZ)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  target_link_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-Wl,--version-script=${dir}/exports.map>")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${dir}/exports.map)
endfunction()

# Programs that take the project's libraries as static archives of the same objects
# (formpen_link_static): the loader then binds only the system's libraries when the program
# starts, and every call between the project's own code is bound when it is linked. The shared
# libraries are still built, and installed, from the same objects for outside callers.
#
# A library's static form (NAME_static, or the folder's own NAME_internal) archives the objects
# its shared form is made of, nothing compiled again, and links the static forms of what the
# shared form links. Static libraries standing between a program and a shared library get a
# static form too. Made once every folder has defined its libraries (formpen_static_forms, at the
# end of the top folder).
set(FORMPEN_LINK_KINDS "STATIC_LIBRARY;SHARED_LIBRARY;OBJECT_LIBRARY")

# The system's libraries and flags a library of the project links, kept as an interface library
# of its folder (NAME_system), where their imported targets are seen: a static form made at the
# top folder links them through it. Recorded for each library at the end of its folder.
function(add_library name)
  _add_library(${ARGV})
  if(NOT "IMPORTED" IN_LIST ARGN AND NOT "ALIAS" IN_LIST ARGN AND NOT "INTERFACE" IN_LIST ARGN)
    # The deferred call's arguments are read when it runs: the name is written into it now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL formpen_system_links [[${name}]])")
  endif()
endfunction()

function(formpen_system_links target)
  set(system)
  foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(items ${target} ${p})
    foreach(item IN LISTS items)
      # Libraries of the project, and names a later folder may define, are mapped at the top.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" name "${item}")
      if(name MATCHES "^[A-Za-z0-9_.+][A-Za-z0-9_.+-]*$")
        continue()
      endif()
      formpen_link_target("${item}" t)
      if(NOT t)
        list(APPEND system "${item}")
      endif()
    endforeach()
  endforeach()
  if(system)
    _add_library(${target}_system INTERFACE)
    target_link_libraries(${target}_system INTERFACE ${system})
  endif()
endfunction()

# The project's library a link item names (through $<LINK_ONLY:> and $<LINK_LIBRARY:WHOLE_ARCHIVE,>),
# or "" for anything else (the system's libraries, flags).
function(formpen_link_target item out)
  set(${out} "" PARENT_SCOPE)
  if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
    set(item "${CMAKE_MATCH_1}")
  endif()
  if(item MATCHES "^\\$<LINK_LIBRARY:WHOLE_ARCHIVE,([^,>]+)>$")
    set(item "${CMAKE_MATCH_1}")
  endif()
  if(item MATCHES "^\\$<|^-|/" OR NOT TARGET ${item})
    return()
  endif()
  get_target_property(real ${item} ALIASED_TARGET)
  if(real)
    set(item ${real})
  endif()
  get_target_property(imported ${item} IMPORTED)
  get_target_property(type ${item} TYPE)
  if(NOT imported AND type IN_LIST FORMPEN_LINK_KINDS)
    set(${out} ${item} PARENT_SCOPE)
  endif()
endfunction()

# A link item with each library that stands on a shared library of the project (listed in the
# global FORMPEN_STATIC_NEEDED) replaced by its static form.
function(formpen_static_item item out)
  formpen_link_target("${item}" t)
  get_property(needed GLOBAL PROPERTY FORMPEN_STATIC_NEEDED)
  if(NOT t OR NOT t IN_LIST needed)
    set(${out} "${item}" PARENT_SCOPE)
    return()
  endif()
  set(form ${t}_static)
  if(item MATCHES "WHOLE_ARCHIVE")
    set(form "$<LINK_LIBRARY:WHOLE_ARCHIVE,${form}>")
  endif()
  if(item MATCHES "^\\$<LINK_ONLY:")
    set(form "$<LINK_ONLY:${form}>")
  endif()
  set(${out} "${form}" PARENT_SCOPE)
endfunction()

function(formpen_static_items out)
  set(mapped)
  foreach(item IN LISTS ARGN)
    formpen_static_item("${item}" m)
    list(APPEND mapped "${m}")
  endforeach()
  set(${out} "${mapped}" PARENT_SCOPE)
endfunction()

# What a library links: its own links and those it hands on.
function(formpen_link_items target out)
  set(items)
  foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(v ${target} ${p})
    if(v)
      list(APPEND items ${v})
    endif()
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

# formpen_reached(OUT ITEM...): the project's libraries the link items reach, directly or through
# the libraries they link.
function(formpen_reached out)
  set(todo ${ARGN})
  set(seen)
  while(todo)
    list(POP_FRONT todo item)
    formpen_link_target("${item}" t)
    if(NOT t OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    formpen_link_items(${t} items)
    list(APPEND todo ${items})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# formpen_linked_shared(TARGET OUT): the project's shared libraries TARGET links, directly or through
# others.
function(formpen_linked_shared target out)
  formpen_link_items(${target} items)
  formpen_reached(reached ${items})
  formpen_shared_among(found ${reached})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(formpen_shared_among out)
  set(found)
  foreach(t IN LISTS ARGN)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND found ${t})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The static form of TARGET (NAME_static): the static forms of what it links, and its objects.
# A shared library's form is an interface library: its objects (those it compiles and those of
# the object libraries it is made of, nothing compiled again) are the program's own, each once,
# as the shared object held every one with its initialisers (FORMPEN_STATIC_OBJECTS). A static
# library's form archives its objects, searched as the library was. An object library's form
# carries only what its users need: its objects reach the forms made of them.
function(formpen_make_static_form target)
  set(form ${target}_static)
  get_target_property(type ${target} TYPE)
  set(objects)
  if(NOT type STREQUAL "OBJECT_LIBRARY")
    get_target_property(sources ${target} SOURCES)
    set(compiled FALSE)
    foreach(s IN LISTS sources)
      if(s MATCHES "^\\$<TARGET_OBJECTS:")
        list(APPEND objects "${s}")
      else()
        set(compiled TRUE)
      endif()
    endforeach()
    if(compiled)
      list(APPEND objects "$<TARGET_OBJECTS:${target}>")
    endif()
  endif()
  if(type STREQUAL "STATIC_LIBRARY")
    add_library(${form} STATIC ${objects})
    set_target_properties(${form} PROPERTIES FORMPEN_BUILD_SETTINGS OFF LINKER_LANGUAGE CXX)
  else()
    add_library(${form} INTERFACE)
    set_target_properties(${form} PROPERTIES FORMPEN_STATIC_OBJECTS "${objects}")
  endif()
  foreach(p INCLUDE_DIRECTORIES SYSTEM_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES
            LINK_OPTIONS LINK_DIRECTORIES)
    get_target_property(v ${target} INTERFACE_${p})
    if(v)
      set_property(TARGET ${form} PROPERTY INTERFACE_${p} "${v}")
    endif()
  endforeach()
  get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(v public links)
    if(NOT ${v})
      set(${v})
    endif()
  endforeach()
  if(type STREQUAL "OBJECT_LIBRARY")
    set(handed)
    foreach(item IN LISTS public)
      formpen_link_target("${item}" t)
      if(t)
        formpen_static_item("${item}" m)
        list(APPEND handed "${m}")
      endif()
    endforeach()
    if(TARGET ${target}_system)
      list(APPEND handed ${target}_system)
    endif()
    target_link_libraries(${form} INTERFACE ${handed})
    return()
  endif()
  # An object library's objects are among the form's own: only what it hands on is linked.
  set(own)
  foreach(item IN LISTS public links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" name "${item}")
    formpen_link_target("${item}" t)
    if(t)
      get_target_property(t_type ${t} TYPE)
      if(t_type STREQUAL "OBJECT_LIBRARY")
        list(APPEND own ${t})
      else()
        formpen_static_item("${name}" m)
        list(APPEND own "${m}")
      endif()
    elseif(name MATCHES "^[A-Za-z0-9_.+]+$")
      # A system library by its name (dl).
      list(APPEND own "${name}")
    endif()
  endforeach()
  if(TARGET ${target}_system)
    list(APPEND own ${target}_system)
  endif()
  set(linked)
  foreach(item IN LISTS own)
    formpen_link_target("${item}" t)
    if(t)
      get_target_property(t_type ${t} TYPE)
      if(t_type STREQUAL "OBJECT_LIBRARY")
        get_property(needed GLOBAL PROPERTY FORMPEN_STATIC_NEEDED)
        if(t IN_LIST needed)
          list(APPEND linked ${t}_static)
        elseif(TARGET ${t}_system)
          list(APPEND linked ${t}_system)
        endif()
        continue()
      endif()
    endif()
    list(APPEND linked "${item}")
  endforeach()
  # In a program, the library's own links are the program's.
  get_target_property(form_type ${form} TYPE)
  if(form_type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${form} INTERFACE ${linked})
  else()
    target_link_libraries(${form} PUBLIC ${linked})
  endif()
endfunction()

# formpen_link_static(PROGRAM...): these programs link the static forms of the project's
# libraries (formpen_static_forms, at the end of the top folder).
function(formpen_link_static)
  set_property(GLOBAL APPEND PROPERTY FORMPEN_STATIC_PROGRAMS ${ARGN})
endfunction()

function(formpen_static_forms)
  get_property(programs GLOBAL PROPERTY FORMPEN_STATIC_PROGRAMS)
  # Every library the programs reach, and which of them stand on a shared library.
  set(items)
  foreach(p IN LISTS programs)
    if(TARGET ${p})
      formpen_link_items(${p} more)
      list(APPEND items ${more})
    endif()
  endforeach()
  formpen_reached(nodes ${items})
  foreach(t IN LISTS nodes)
    formpen_link_items(${t} links)
    set(deps)
    foreach(i IN LISTS links)
      formpen_link_target("${i}" d)
      if(d)
        list(APPEND deps ${d})
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY FORMPEN_STATIC_DEPS_${t} ${deps})
  endforeach()
  formpen_shared_among(needed ${nodes})
  set(grew TRUE)
  while(grew)
    set(grew FALSE)
    foreach(t IN LISTS nodes)
      if(t IN_LIST needed)
        continue()
      endif()
      get_property(deps GLOBAL PROPERTY FORMPEN_STATIC_DEPS_${t})
      foreach(d IN LISTS deps)
        if(d IN_LIST needed)
          list(APPEND needed ${t})
          set(grew TRUE)
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set_property(GLOBAL PROPERTY FORMPEN_STATIC_NEEDED ${needed})
  foreach(t IN LISTS needed)
    formpen_make_static_form(${t})
  endforeach()
  foreach(p IN LISTS programs)
    if(NOT TARGET ${p})
      continue()
    endif()
    get_target_property(links ${p} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    formpen_static_items(mapped ${links})
    set_property(TARGET ${p} PROPERTY LINK_LIBRARIES "${mapped}")
    # The objects of every shared library the program reaches.
    formpen_reached(reached ${links})
    set(objects)
    foreach(t IN LISTS reached)
      if(TARGET ${t}_static)
        get_target_property(o ${t}_static FORMPEN_STATIC_OBJECTS)
        if(o)
          list(APPEND objects ${o})
        endif()
      endif()
    endforeach()
    list(REMOVE_DUPLICATES objects)
    target_sources(${p} PRIVATE ${objects})
    # What the loader still does at start: the program's relative relocations packed, and the
    # C++ and C libraries first in its search list, where most look-ups (the C++ library's own
    # among them) end at the first try. The sanitizers' runtimes must come first instead.
    target_link_options(${p} PRIVATE "LINKER:-z,pack-relative-relocs")
    if(NOT FORMPEN_SANITIZE AND NOT FORMPEN_FUZZ)
      target_link_options(${p} PRIVATE "LINKER:--push-state,--no-as-needed,-lstdc++,-lm,-lc,--pop-state")
    endif()
  endforeach()
endfunction()

# formpen_place_code(PROGRAM...): these programs' links order the functions they run
# (tools/pdfrender/hot_text.ld), so in Release builds the program and every library it reaches
# compile each function into a section of its own (formpen_function_sections, at the end of the
# top folder). Only those: elsewhere the flag only moves code, and a library's hot loops can land
# where they run slower (libpagescan's image items did).
function(formpen_place_code)
  set_property(GLOBAL APPEND PROPERTY FORMPEN_PLACED_PROGRAMS ${ARGN})
endfunction()

function(formpen_function_sections)
  get_property(programs GLOBAL PROPERTY FORMPEN_PLACED_PROGRAMS)
  set(targets)
  foreach(p IN LISTS programs)
    if(NOT TARGET ${p})
      continue()
    endif()
    list(APPEND targets ${p})
    formpen_link_items(${p} items)
    formpen_reached(reached ${items})
    list(APPEND targets ${reached})
  endforeach()
  # The object libraries a library is made of compile its code.
  set(compiled)
  foreach(t IN LISTS targets)
    list(APPEND compiled ${t})
    get_target_property(sources ${t} SOURCES)
    foreach(s IN LISTS sources)
      if(s MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
        list(APPEND compiled ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES compiled)
  foreach(t IN LISTS compiled)
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      set_property(TARGET ${t} APPEND PROPERTY COMPILE_OPTIONS "$<$<CONFIG:Release>:-ffunction-sections>")
    endif()
  endforeach()
endfunction()
