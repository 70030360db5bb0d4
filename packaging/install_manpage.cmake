# Runs at install time, after install(CODE) has set VANTREL_MAN_SOURCE,
# VANTREL_MAN_WORK, VANTREL_VERSION, VANTREL_DOCDIR and VANTREL_MANDIR (the
# last two as GNUInstallDirs gives them, relative to the prefix or not).
# Writes the manual page with the format document's path under the prefix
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
configure_file("${VANTREL_MAN_SOURCE}" "${VANTREL_MAN_WORK}/vantrel.1" @ONLY)
execute_process(COMMAND gzip -9 -n -f "${VANTREL_MAN_WORK}/vantrel.1" COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL "${VANTREL_MAN_WORK}/vantrel.1.gz" DESTINATION "${full_MANDIR}/man1")
