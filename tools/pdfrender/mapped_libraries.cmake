# Fails when PROGRAM needs, directly or through the libraries it needs, a library named in
# ABSENT (a list of names as the loader lists them, without "lib" and ".so").
#   cmake -DPROGRAM=... -DABSENT=pdfmaker;pagereuse -P mapped_libraries.cmake
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE listed ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT listed MATCHES "libc\\.so")
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${rc}): ${err}")
endif()
if(listed MATCHES "not found")
  message(FATAL_ERROR "${PROGRAM} needs libraries the loader cannot find:\n${listed}")
endif()
set(found "")
foreach(name IN LISTS ABSENT)
  if(listed MATCHES "(^|[ \t/])lib${name}\\.so[^ \t]*")
    list(APPEND found "${CMAKE_MATCH_0}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${PROGRAM} maps libraries it does not call at start: ${found}\n${listed}")
endif()
