# Finishes the site folder for offline use, run as a script after every file
# of the site is in place:
#   cmake -DSITE=<site folder> -DICONS=<data/icons> -DSERVICE_WORKER=<web/site/sw.js> -P offline.cmake
# It copies Terravel's icon into SITE/icons, then writes SITE/sw.js with this
# version's file list and a version that is a hash of every file's contents,
# so that any change to the site makes browsers install it anew.
foreach(var SITE ICONS SERVICE_WORKER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "offline.cmake: ${var} not given")
  endif()
endforeach()

file(MAKE_DIRECTORY "${SITE}/icons")
file(COPY_FILE "${ICONS}/io.github.terravel.Terravel.svg" "${SITE}/icons/terravel.svg" ONLY_IF_DIFFERENT)
foreach(size 128 256)
  file(COPY_FILE "${ICONS}/hicolor/${size}x${size}/apps/io.github.terravel.Terravel.png"
       "${SITE}/icons/terravel-${size}.png" ONLY_IF_DIFFERENT)
endforeach()

file(GLOB_RECURSE files RELATIVE "${SITE}" "${SITE}/*")
list(REMOVE_ITEM files sw.js)
# The PNG icons are for a browser's install prompt, which fetches them itself
# (online) when it needs them; the page shows only the SVG one. Left out of
# the cache, a first visit does not download them.
list(FILTER files EXCLUDE REGEX "^icons/.*\\.png$")
list(SORT files)
set(listing "")
set(json "")
foreach(file IN LISTS files)
  file(SHA256 "${SITE}/${file}" digest)
  string(APPEND listing "${digest}  ${file}\n")
  if(json)
    string(APPEND json ", ")
  endif()
  string(APPEND json "\"${file}\"")
endforeach()
string(SHA256 version "${listing}")
string(SUBSTRING "${version}" 0 16 version)

file(READ "${SERVICE_WORKER}" worker)
set(placeholder "/*@PRECACHE@*/ { version: 'source', files: [] }")
string(FIND "${worker}" "${placeholder}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "offline.cmake: ${SERVICE_WORKER} has no precache placeholder")
endif()
string(REPLACE "${placeholder}" "{ version: '${version}', files: [${json}] }" worker "${worker}")
file(WRITE "${SITE}/sw.js.new" "${worker}")
file(COPY_FILE "${SITE}/sw.js.new" "${SITE}/sw.js" ONLY_IF_DIFFERENT)
file(REMOVE "${SITE}/sw.js.new")
list(LENGTH files count)
message(STATUS "site ${version}: ${count} files cached for offline use")
