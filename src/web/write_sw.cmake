# Writes the service worker (sw.js) into the built page folder: every file
# there (sw.js itself aside) goes in its list, and the version is a hash of
# their contents, so any change of any file makes a new version.
#   cmake -DPAGE_DIR=... -DTEMPLATE=.../sw.js.in -P write_sw.cmake
file(GLOB names RELATIVE "${PAGE_DIR}" "${PAGE_DIR}/*")
list(SORT names)
set(files "")
set(digests "")
foreach(name ${names})
  if(name STREQUAL "sw.js" OR IS_DIRECTORY "${PAGE_DIR}/${name}")
    continue()
  endif()
  file(SHA256 "${PAGE_DIR}/${name}" digest)
  string(APPEND digests "${name} ${digest}\n")
  if(files)
    string(APPEND files ", ")
  endif()
  string(APPEND files "'${name}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 LETRDRIL_PAGE_VERSION)
set(LETRDRIL_PAGE_FILES "${files}")
configure_file("${TEMPLATE}" "${PAGE_DIR}/sw.js" @ONLY)
