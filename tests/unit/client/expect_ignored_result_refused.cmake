# cmake -DCOMPILER=... -DSOURCE=... -DINCLUDES=a;b -DCASE=n -DREFUSED=ON|OFF -P this
#
# Compiles one case of ignored_result.cpp for syntax only; with REFUSED, passes when the
# compiler refused it for a dropped nodiscard result, else when it compiled cleanly.
set(flags -std=c++20 -fsyntax-only -Wall -Wextra -Werror=unused-result -DKV5_CASE=${CASE})
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()
execute_process(COMMAND ${COMPILER} ${flags} ${SOURCE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(REFUSED)
  if(status EQUAL 0)
    message(FATAL_ERROR "case ${CASE} compiled: a dropped result went unnoticed")
  endif()
  if(NOT out MATCHES "nodiscard")
    message(FATAL_ERROR "case ${CASE} failed, but not for a dropped result:\n${out}")
  endif()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "case ${CASE}, which keeps every result, does not compile:\n${out}")
endif()
