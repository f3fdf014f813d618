# Run by CPack after the install rules have filled the package's tree and
# before it is packed: makes the tree what Debian asks of a game. The program
# moves from bin/ to games/ (on every Debian user's PATH) and is stripped as
# Debian strips its programs (symbols and the compiler's notes), the copyright file
# and the changelog are added, and the manual page and the changelog are
# compressed as Debian keeps them (gzip -9n: no name or time stamp inside, so
# the same input packs to the same bytes).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()  # the source archive stays as the sources are
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_LETRDRIL_DOC_DIR}")
if(NOT IS_DIRECTORY "${doc}")
  message(FATAL_ERROR "deb_extras: no ${doc} in the package tree")
endif()

file(MAKE_DIRECTORY "${root}/games")
file(RENAME "${root}/${CPACK_LETRDRIL_BIN_DIR}/letrdril" "${root}/games/letrdril")
file(GLOB left_in_bin "${root}/${CPACK_LETRDRIL_BIN_DIR}/*")
if(NOT left_in_bin)
  file(REMOVE_RECURSE "${root}/${CPACK_LETRDRIL_BIN_DIR}")
endif()
find_program(STRIP strip REQUIRED)
execute_process(COMMAND ${STRIP} --remove-section=.comment --remove-section=.note
  --strip-unneeded "${root}/games/letrdril" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "deb_extras: strip failed")
endif()

file(COPY "${CPACK_LETRDRIL_COPYRIGHT}" DESTINATION "${doc}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY "${CPACK_LETRDRIL_CHANGELOG}" DESTINATION "${doc}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

find_program(GZIP gzip REQUIRED)
file(GLOB pages "${root}/${CPACK_LETRDRIL_MAN_DIR}/man*/*")
foreach(file ${pages} "${doc}/changelog")
  if(NOT file MATCHES "\\.gz$")
    execute_process(COMMAND ${GZIP} -9nf "${file}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "deb_extras: gzip ${file} failed")
    endif()
  endif()
endforeach()
