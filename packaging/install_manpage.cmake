# Runs at install time, after install(CODE) has set VANTREL_MAN_SOURCES,
# VANTREL_MAN_WORK, VANTREL_VERSION, VANTREL_DOCDIR and VANTREL_MANDIR (the
# last two as GNUInstallDirs gives them, relative to the prefix or not).
# Writes each manual page with the format document's path under the prefix
# of this installation, compresses it as Debian wants it (gzip -9n, no name
# or time stamp inside) and installs it; DESTDIR is honoured by file(INSTALL).
foreach(dir DOCDIR MANDIR)
  set(path "${VANTREL_${dir}}")
  if(NOT IS_ABSOLUTE "${path}")
    set(path "${CMAKE_INSTALL_PREFIX}/${path}")
  endif()
  set(full_${dir} "${path}")
endforeach()
set(PROJECT_VERSION "${VANTREL_VERSION}")
set(VANTREL_DOC_FOLDER "${full_DOCDIR}")
foreach(source ${VANTREL_MAN_SOURCES})
  get_filename_component(page "${source}" NAME_WLE)
  configure_file("${source}" "${VANTREL_MAN_WORK}/${page}" @ONLY)
  execute_process(COMMAND gzip -9 -n -f "${VANTREL_MAN_WORK}/${page}" COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL "${VANTREL_MAN_WORK}/${page}.gz" DESTINATION "${full_MANDIR}/man1")
endforeach()
