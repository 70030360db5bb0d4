# What an installation holds and how the Debian package is made of it.
# Included from the top CMakeLists.txt, so paths are the project's own.
#
#   bin/vantrel
#   bin/vantrel-layout                  graph files to layouts (Python 3, numpy)
#   share/vantrel/vantrel_layout/*.py   its modules
#   lib/python3/dist-packages/vantrel/  the Python module vantrel (Debian's
#                                       python3 finds it there), which finds
#                                       them as ../../../../share/vantrel
#   lib/vantrel/vantrel-engine          the 3D layout engine vantrel-layout runs
#                                       (found as ../lib/vantrel beside the tool)
#   share/man/man1/vantrel.1.gz         written at install time: it names the
#                                       format document under the prefix used
#   share/man/man1/vantrel-layout.1.gz
#   share/doc/vantrel/README.md         with its links turned to this folder
#   share/doc/vantrel/layout-format.md, images/, examples/
#   share/doc/vantrel/NEWS.md, performance.md, checks.md, building.md,
#                     reliability.md, ... (every docs/*.md)
#   share/doc/vantrel/copyright         machine-readable, the MIT licence
#   share/bash-completion/completions/  vantrel and vantrel-layout
# and only in the Debian package (component "debian", which a plain
# cmake --install leaves out):
#   share/doc/vantrel/changelog.Debian.gz
#   share/lintian/overrides/vantrel     the one lintian tag that does not apply

set(vantrel_doc_build ${PROJECT_BINARY_DIR}/doc)

install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS tools/vantrel-layout DESTINATION ${CMAKE_INSTALL_BINDIR})
# Not CMAKE_INSTALL_LIBDIR: the tool finds the engine at ../lib/vantrel from
# its own folder, whatever the host's library folder is called.
install(TARGETS vantrel-engine RUNTIME DESTINATION lib/vantrel)
# Its modules, found from bin/ as ../share/vantrel/vantrel_layout.
install(DIRECTORY tools/vantrel_layout DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/vantrel
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
# The Python module, where Debian's python3 looks for the system's modules.
install(DIRECTORY tools/vantrel DESTINATION lib/python3/dist-packages
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
# A stripped binary loses the compiler's .comment and .note sections too,
# as Debian's own packaging does it (strip alone keeps them).
if(CMAKE_OBJCOPY)
  foreach(installed ${CMAKE_INSTALL_BINDIR}/vantrel lib/vantrel/vantrel-engine)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
endif()

# The manual page names where the format document is installed, which
# depends on the prefix of the installation (/usr for the package, the
# --prefix of cmake --install otherwise): it is written at install time.
# The build tree's copy, for the manual page checks, names the configured
# prefix.
set(VANTREL_DOC_FOLDER ${CMAKE_INSTALL_FULL_DOCDIR})
# How the web page gets three.js, as this build makes it (src/page/three/embed.cmake).
if(embedded)
  set(VANTREL_PAGE_THREE "which the page holds, so that it opens without a network")
else()
  set(VANTREL_PAGE_THREE "which this build does not put inside the page: the page loads it from its pinned public address, so it needs the network")
endif()
configure_file(man/vantrel.1.in ${PROJECT_BINARY_DIR}/man/vantrel.1 @ONLY)
configure_file(man/vantrel-layout.1.in ${PROJECT_BINARY_DIR}/man/vantrel-layout.1 @ONLY)
install(CODE "
  set(VANTREL_MAN_SOURCES \"${PROJECT_SOURCE_DIR}/man/vantrel.1.in;${PROJECT_SOURCE_DIR}/man/vantrel-layout.1.in\")
  set(VANTREL_MAN_WORK \"${PROJECT_BINARY_DIR}/man/install\")
  set(VANTREL_VERSION \"${PROJECT_VERSION}\")
  set(VANTREL_BUG_ADDRESS \"${VANTREL_BUG_ADDRESS}\")
  set(VANTREL_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
  set(VANTREL_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
  set(VANTREL_PAGE_THREE \"${VANTREL_PAGE_THREE}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/packaging/install_manpage.cmake)

# The installed README sits beside the format document and the pictures,
# not one folder above them: its links to docs/ lose that part.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(REPLACE "](docs/" "](" readme "${readme}")
file(WRITE ${vantrel_doc_build}/README.md "${readme}")

# copyright: the licence paragraph is LICENSE itself, less its title and
# copyright line, in the format's indented form (" ." for an empty line).
set(VANTREL_DEBIAN_VERSION ${PROJECT_VERSION}-1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*Copyright[^\n]*\n\n" "" licence "${licence}")
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " VANTREL_LICENCE_TEXT " ${licence}")
configure_file(packaging/debian/copyright.in ${vantrel_doc_build}/copyright @ONLY)

# changelog: kept by hand, newest entry first; that entry must be the
# version being built.
configure_file(packaging/debian/changelog.in ${vantrel_doc_build}/changelog.Debian @ONLY)
file(STRINGS ${vantrel_doc_build}/changelog.Debian changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^vantrel \\(${VANTREL_DEBIAN_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog.in: the newest entry is \"${changelog_top}\", "
                      "but the version being built is ${VANTREL_DEBIAN_VERSION}: add an entry for it")
endif()
add_custom_command(
  OUTPUT ${vantrel_doc_build}/changelog.Debian.gz
  COMMAND gzip -9 -n -f -k ${vantrel_doc_build}/changelog.Debian
  DEPENDS ${vantrel_doc_build}/changelog.Debian
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${vantrel_doc_build}/changelog.Debian.gz)

# Every document the README links to is installed beside it. A document that
# names files of the source tree (the code, the tests, the benchmarks, which
# the package does not ship) says so under its title in the installed copy,
# so that no reader looks for them beside it.
file(GLOB vantrel_doc_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
set(vantrel_docs "")
set(vantrel_source_note
    "\n*The files this document names under `src/`, `tests/`, `bench/`, `fuzz/`, `tools/`,\n`packaging/` and `.ci/` are those of Vantrel's source tree, which this package\ndoes not install; the program's behaviour it describes is that of the installed\n`vantrel`.*\n")
foreach(source ${vantrel_doc_sources})
  get_filename_component(name ${source} NAME)
  file(READ ${source} text)
  if(text MATCHES "`(src|tests|bench|fuzz|tools|packaging|\\.ci)/")
    string(FIND "${text}" "\n" title_end)
    math(EXPR body_start "${title_end} + 1")
    string(SUBSTRING "${text}" 0 ${body_start} title)
    string(SUBSTRING "${text}" ${body_start} -1 body)
    file(WRITE ${vantrel_doc_build}/${name} "${title}${vantrel_source_note}${body}")
    list(APPEND vantrel_docs ${vantrel_doc_build}/${name})
  else()
    list(APPEND vantrel_docs ${source})
  endif()
endforeach()
install(FILES ${vantrel_doc_build}/README.md NEWS.md ${vantrel_docs} ${vantrel_doc_build}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/bash-completion/vantrel packaging/bash-completion/vantrel-layout
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
# The Debian changelog and lintian override mean nothing outside a Debian
# package: a component of their own, excluded from a plain installation and
# taken into the package (below).
install(FILES ${vantrel_doc_build}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME vantrel COMPONENT debian EXCLUDE_FROM_ALL)
install(DIRECTORY docs/images/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/images
        FILES_MATCHING PATTERN "*.png")
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILES_MATCHING PATTERN "*.uugxyz")

set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "The Vantrel developers")
set(CPACK_PACKAGE_CONTACT "${VANTREL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts 3D graph layouts into web pages, glTF, STL and VRML")
set(CPACK_PACKAGE_DESCRIPTION "Vantrel reads a 3D layout of a graph (.uugxyz: every node's position and\nits neighbours) and writes a scene that shows it: a translucent sphere per\nnode, sized by its neighbour list, and a cylinder along every edge. The\nscene is written as a self-contained web page (.html, drawn with\nthree.js), glTF 2.0 (.glb, .gltf), binary STL (.stl) or a VRML 2.0 world\n(.wrl).\n.\nvantrel-layout makes the layout from GraphML, GEXF, GML, node-link JSON,\nDOT or an edge list, keeping the positions the graph already has.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# vantrel-layout is a Python 3 program that needs numpy; networkx gives
# its spring layout, igraph its communities, Graphviz's libcgraph reads
# DOT and sfdp lays out where the native engine is not used.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-numpy")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-networkx, python3-igraph, libcgraph6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "graphviz, python3-scipy, python3-pydot")
# One package of every component, the Debian-only one included.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_STRIP_FILES ON)
include(CPack)
