# Checks the form of the static build's loridex: no program interpreter (so no
# shared library to load), no symbol table (stripped), at most 1 MB.
#   cmake -DBINARY=path -DREADELF=path -P check_static_binary.cmake
file(SIZE "${BINARY}" size)
math(EXPR limit "1024 * 1024")
if(size GREATER limit)
  message(FATAL_ERROR "${BINARY} is ${size} bytes, more than ${limit}")
endif()
execute_process(COMMAND "${READELF}" --program-headers --section-headers --wide "${BINARY}"
                OUTPUT_VARIABLE layout RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${BINARY}")
endif()
if(layout MATCHES "INTERP")
  message(FATAL_ERROR "${BINARY} asks for a program interpreter: it is not fully static")
endif()
if(layout MATCHES "\\.dynamic")
  message(FATAL_ERROR "${BINARY} has a dynamic section: it is not fully static")
endif()
if(layout MATCHES "\\.symtab")
  message(FATAL_ERROR "${BINARY} has a symbol table: it is not stripped")
endif()
message(STATUS "${BINARY}: ${size} bytes, static, stripped")
