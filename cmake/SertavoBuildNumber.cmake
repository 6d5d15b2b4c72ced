# Writes the source that holds the program's build number, and rewrites it only when the number
# changes, so that a new commit recompiles this one file and relinks.
#   cmake -DSOURCE_DIR=<checkout> -DOUTPUT=<file.cpp> [-DEXPLICIT=<number>] -P SertavoBuildNumber.cmake
# The number is EXPLICIT when given; otherwise the commit count of the git checkout at SOURCE_DIR;
# 1 when that is no git checkout (or git is missing or refuses the folder).

set(number 1)
if(NOT "${EXPLICIT}" STREQUAL "")
  if(NOT EXPLICIT MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SERTAVO_BUILD_NUMBER must be a whole number, not \"${EXPLICIT}\"")
  endif()
  set(number ${EXPLICIT})
else()
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-list --count HEAD
      RESULT_VARIABLE result
      OUTPUT_VARIABLE count
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    if(result EQUAL 0 AND count MATCHES "^[0-9]+$")
      set(number ${count})
    endif()
  endif()
endif()

# One quoted argument: a list would take the semicolons for separators.
set(text "// Generated at build time by cmake/SertavoBuildNumber.cmake; edits are overwritten.
#include \"support/HxuVersion.h\"

int HxuProgramBuild()
{
    return ${number};
}
")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
