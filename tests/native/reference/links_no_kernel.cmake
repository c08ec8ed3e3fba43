# Fails unless the rescaling objects of the reference build (ARCHIVE) call
# the plain kernels and contain or call none of the library's own: run with
# cmake -DNM=... -DARCHIVE=... -P links_no_kernel.cmake.
execute_process(COMMAND ${NM} -C ${ARCHIVE} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${ARCHIVE}")
endif()
foreach(kernel Marginals GetWA WAexpand GetHill segmnt smooth)
  if(symbols MATCHES "[ \n]U ${kernel}\n")
    message(FATAL_ERROR "the reference build calls the library's ${kernel}")
  endif()
  if(NOT symbols MATCHES "[ \n]U ref_${kernel}\n")
    message(FATAL_ERROR "the reference build does not call ref_${kernel}")
  endif()
endforeach()
# The library's vector helpers and dispatched kernels, had its own headers
# been compiled in.
if(symbols MATCHES "(_avx2|_baseline|_body|v4d)")
  message(FATAL_ERROR "the reference build contains an optimised kernel: ${CMAKE_MATCH_0}")
endif()
