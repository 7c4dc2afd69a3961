# Fails when PROGRAM --start (the application and the control shown, no text drawn by Qt) reads
# the font configuration's files, which Qt's font database would load at the application's end
# only to destroy them; and when PROGRAM --screen PDF (the first screen drawn, the labels by the
# font service) does not end well after it.
#   cmake -DPROGRAM=... -DPDF=... -DTRACE=file -P config_at_exit.cmake
execute_process(COMMAND strace -f -qq -e trace=open,openat -o ${TRACE} ${PROGRAM} --start
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --start under strace failed (${rc}): ${err}")
endif()
file(READ ${TRACE} opened)
if(NOT opened MATCHES "libc\\.so")
  message(FATAL_ERROR "strace showed none of the files ${PROGRAM} opened:\n${opened}")
endif()
string(REGEX MATCHALL "\"[^\"\n]*(fonts\\.conf|/conf\\.d|/conf\\.avail)[^\"\n]*\"" read "${opened}")
if(read)
  list(REMOVE_DUPLICATES read)
  message(FATAL_ERROR "${PROGRAM} --start read the font configuration: ${read}")
endif()
execute_process(COMMAND ${PROGRAM} --screen ${PDF} RESULT_VARIABLE rc OUTPUT_VARIABLE shown ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT shown MATCHES "^[1-9]")
  message(FATAL_ERROR "${PROGRAM} --screen ${PDF} ended with ${rc}, shown '${shown}': ${err}")
endif()
