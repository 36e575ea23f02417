# Run by CPack on the staging tree before the package is made, after the
# programs were stripped: strip leaves the compilers' version notes (the
# .comment section) in, which a Debian package does not carry.
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
if(NOT programs)
  message(FATAL_ERROR "no programs under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_TKW_OBJCOPY}" --remove-section=.comment "${program}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objcopy ${program} failed: ${rc}")
  endif()
endforeach()
