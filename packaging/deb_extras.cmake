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
if(NOT CPACK_PACKAGE_CONTACT)
  message(FATAL_ERROR "letrdril: the package needs a maintainer. Set DEBFULLNAME and DEBEMAIL "
    "(as for Debian's own tools) and run ./package again, or configure with "
    "-DLETRDRIL_MAINTAINER='Name <address>'.")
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
# The class server stays among the system's programs (sbin), stripped too.
foreach(program "${root}/games/letrdril" "${root}/${CPACK_LETRDRIL_SBIN_DIR}/letrdril-server")
  execute_process(COMMAND ${STRIP} --remove-section=.comment --remove-section=.note
    --strip-unneeded "${program}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb_extras: strip failed for ${program}")
  endif()
endforeach()

# The menu entry starts the program where it now is.
set(desktop "${root}/${CPACK_LETRDRIL_DESKTOP_DIR}/letrdril.desktop")
file(READ "${desktop}" entry)
string(REGEX REPLACE "Exec=[^ \n]*/letrdril( |\n)" "Exec=/usr/games/letrdril\\1" entry "${entry}")
file(WRITE "${desktop}" "${entry}")

# The copyright file holds every licence, so the licence's text is not
# shipped a second time.
file(REMOVE "${doc}/LICENSE")
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_LETRDRIL_LINTIAN_OVERRIDES}" "${root}/share/lintian/overrides/letrdril")

file(COPY "${CPACK_LETRDRIL_COPYRIGHT}" DESTINATION "${doc}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(READ "${CPACK_LETRDRIL_CHANGELOG}" changelog)
string(CONFIGURE "${changelog}" changelog @ONLY)
file(WRITE "${doc}/changelog" "${changelog}")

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

# Every file and folder dated SOURCE_DATE_EPOCH (the last commit's time, which
# ./package passes on), so that two builds of the same sources pack to the
# same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(TOUCH touch REQUIRED)
  execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec ${TOUCH} -h
    -d "@$ENV{SOURCE_DATE_EPOCH}" {} + RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb_extras: dating the files failed")
  endif()
endif()
