# Fails when PROGRAM loads, directly or through another library, a shared library whose name matches
# FORBIDDEN (a regular expression), as ldd lists them: the command line must start without a window
# toolkit, and without FFmpeg or OpenCV, which only its helper program loads.
#   cmake -DPROGRAM=<file> -DFORBIDDEN=<regex> [-DPROBE=<file that does load one>] -P CheckLinkedLibraries.cmake
# With PROBE, it first proves on that program that such a library is caught.

function(find_forbidden program result)
  execute_process(COMMAND ldd "${program}" OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ldd failed on ${program}: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(found "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "^([^ ]+).*$" "\\1" name "${line}")
    if(name MATCHES "${FORBIDDEN}")
      list(APPEND found "${name}")
    endif()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

if(PROBE)
  find_forbidden("${PROBE}" probed)
  if(NOT probed)
    message(FATAL_ERROR "the check missed the libraries of ${PROBE}")
  endif()
endif()

find_forbidden("${PROGRAM}" offenders)
if(offenders)
  string(REPLACE ";" "\n  " listing "${offenders}")
  message(FATAL_ERROR "${PROGRAM} loads:\n  ${listing}")
endif()
message(STATUS "${PROGRAM} loads nothing that matches ${FORBIDDEN}")
