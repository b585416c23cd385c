# Runs inside cpack on the staged files: the manual page and the changelog
# compressed with gzip -9n (no name, no time stamp), as Debian keeps them.
file(GLOB_RECURSE staged_docs
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/man/man6/plimbo3d.6"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/doc/plimbo3d/changelog")
if(NOT staged_docs)
  message(FATAL_ERROR "no manual page or changelog staged under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(doc ${staged_docs})
  execute_process(COMMAND gzip -9nf "${doc}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${doc} failed")
  endif()
endforeach()
