# Installs the manual pages and the changelog, compressed as Debian wants
# them (gzip -9n). The pages are written for this install: they name the
# help text where it goes under the install prefix. Run by `cmake --install`
# and by the Debian package build, with KV_SOURCE_DIR, KV_DATADIR, KV_MANDIR, KV_DOCDIR and
# KV_VERSION set by the build, and KV_BINARY_DIR for the work files.

# A directory of the install: relative ones lie under the prefix.
function(kv_install_path result relative)
  if(IS_ABSOLUTE "${relative}")
    set(${result} "${relative}" PARENT_SCOPE)
  else()
    set(${result} "${CMAKE_INSTALL_PREFIX}/${relative}" PARENT_SCOPE)
  endif()
endfunction()

# Compresses `source` into `directory` (under DESTDIR) as `name`.gz.
function(kv_install_compressed source directory name)
  set(target "$ENV{DESTDIR}${directory}/${name}.gz")
  message(STATUS "Installing: ${target}")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${directory}")
  execute_process(COMMAND gzip -9nc "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${source}")
  endif()
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${directory}/${name}.gz")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

kv_install_path(datadir "${KV_DATADIR}")
kv_install_path(mandir "${KV_MANDIR}")
kv_install_path(docdir "${KV_DOCDIR}")
set(KV_HELP_FILE "${datadir}/kassavander/manual.doc")

string(RANDOM LENGTH 12 work)
set(work "${KV_BINARY_DIR}/kv-documents-${work}")
foreach(page kassavander.1 kassavander-report.1 kassavander-export.1 kassavander-backup.1
    kassavander-restore.1 kassavander-reprint.1 kassavander-verify.1 tillconf.1
    kassavander.5)
  string(REGEX MATCH "[0-9]$" section "${page}")
  configure_file("${KV_SOURCE_DIR}/docs/${page}.in" "${work}/${page}" @ONLY)
  kv_install_compressed("${work}/${page}" "${mandir}/man${section}" "${page}")
endforeach()
kv_install_compressed("${KV_SOURCE_DIR}/debian/changelog" "${docdir}" changelog)
# The README: the whole guide to setting up a shop, its devices and CUPS.
message(STATUS "Installing: $ENV{DESTDIR}${docdir}/README.md")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${docdir}")
file(COPY_FILE "${KV_SOURCE_DIR}/README.md" "$ENV{DESTDIR}${docdir}/README.md")
file(CHMOD "$ENV{DESTDIR}${docdir}/README.md" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
  WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${docdir}/README.md")
file(REMOVE_RECURSE "${work}")
