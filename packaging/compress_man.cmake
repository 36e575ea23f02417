# Run by CPack on the staging tree before the package is made: Debian
# packages carry their manual pages and the changelog compressed (gzip -9n:
# no name or time stamp inside, so the same pages always give the same
# bytes). An install with cmake --install keeps them as they are.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
if(NOT pages)
  message(FATAL_ERROR "no manual pages under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
file(GLOB_RECURSE changelogs "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/tackwright/changelog")
if(NOT changelogs)
  message(FATAL_ERROR "no changelog under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(page IN LISTS pages changelogs)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed: ${rc}")
  endif()
endforeach()
