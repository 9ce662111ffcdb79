# Fails when a file under FOLDER includes a wx header beyond base, config and log: the core libraries
# must build and run without a window, and picture files go through the core's own picture layer.
#   cmake -DFOLDER=<dir> -P CheckCoreIncludes.cmake
# With -DSELF_TEST=<scratch dir> it first proves on a scratch file that a window header is caught.
set(allowed_pattern
  "^wx/(defs|string|strconv|arrstr|buffer|chartype|crt|filename|filefn|dir|ffile|file|datetime|stdpaths|utils|tokenzr|regex|mstream|sstream|stream|wfstream|txtstrm|textfile|intl|config|confbase|fileconf|log)\\.h$")

function(find_window_includes folder result)
  file(GLOB_RECURSE sources "${folder}/*.h" "${folder}/*.cpp")
  set(found "")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]wx/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
      if(NOT header MATCHES "${allowed_pattern}")
        list(APPEND found "${source}: ${header}")
      endif()
    endforeach()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

if(SELF_TEST)
  file(REMOVE_RECURSE "${SELF_TEST}")
  file(WRITE "${SELF_TEST}/Fine.cpp" "#include <wx/log.h>\n#include <wx/config.h>\n")
  file(WRITE "${SELF_TEST}/Window.h" "#pragma once\n#include <wx/frame.h>\n")
  file(WRITE "${SELF_TEST}/Picture.cpp" "#include <wx/image.h>\n")
  find_window_includes("${SELF_TEST}" scratch)
  file(REMOVE_RECURSE "${SELF_TEST}")
  list(LENGTH scratch count)
  if(NOT count EQUAL 2 OR NOT scratch MATCHES "Window.h: wx/frame.h" OR NOT scratch MATCHES "Picture.cpp: wx/image.h")
    message(FATAL_ERROR "the include check missed a window header: '${scratch}'")
  endif()
endif()

find_window_includes("${FOLDER}" offenders)
if(offenders)
  string(REPLACE ";" "\n  " listing "${offenders}")
  message(FATAL_ERROR "window headers in the core library:\n  ${listing}")
endif()
message(STATUS "no window header under ${FOLDER}")
