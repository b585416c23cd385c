# Runs inside cpack on the staged files, to lay them out as Debian keeps a
# game: the program in /usr/games (it finds its data as ../share/plimbo3d/
# from there too) without the compiler's notes (.comment, as dh_strip does),
# the manual page and the changelog compressed with gzip -9n (no name, no
# time stamp).
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr")
if(NOT EXISTS "${staged}/bin/plimbo3d")
  message(FATAL_ERROR "no program staged at ${staged}/bin/plimbo3d")
endif()
file(MAKE_DIRECTORY "${staged}/games")
file(RENAME "${staged}/bin/plimbo3d" "${staged}/games/plimbo3d")
execute_process(COMMAND "${CPACK_PLIMBO_STRIP}" --remove-section=.comment --remove-section=.note
                        "${staged}/games/plimbo3d" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${CPACK_PLIMBO_STRIP} could not strip ${staged}/games/plimbo3d")
endif()
file(GLOB left "${staged}/bin/*")
if(NOT left)
  file(REMOVE_RECURSE "${staged}/bin")
endif()

file(GLOB_RECURSE staged_docs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER staged_docs INCLUDE REGEX "/man/man6/plimbo3d\\.6$|/doc/plimbo3d/changelog$")
if(NOT staged_docs)
  message(FATAL_ERROR "no manual page or changelog staged under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(doc ${staged_docs})
  execute_process(COMMAND gzip -9nf "${doc}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${doc} failed")
  endif()
endforeach()
