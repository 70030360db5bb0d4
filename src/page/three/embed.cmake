# three.js for the web page, taken from the npm package at configure time.
#
# npm ci installs the packages of src/page/three (three, esbuild and
# ESLint, pinned with their integrity hashes in package-lock.json) into the
# build folder; esbuild bundles the viewer's modules (from
# src/page/viewer/main.js, the shaders as text) with the parts of three.js
# they use into one minified module, which is gzip'd and compiled in as bytes
# (generated/page/page_program.h). The page then works with no network: it
# opens the module with the browser's DecompressionStream.
#
# Without npm (or with VANTREL_EMBED_THREE off, or when the install fails)
# the page holds the same modules joined without a bundler (program.cmake)
# and loads three.js from its pinned public address with integrity hashes
# instead, and configure warns of it.
option(VANTREL_EMBED_THREE "Embed three.js in the web page (needs npm at configure time)" ON)

set(three_source ${CMAKE_CURRENT_SOURCE_DIR}/src/page/three)
set(three_work ${CMAKE_CURRENT_BINARY_DIR}/page-three)
set(program_header ${CMAKE_CURRENT_BINARY_DIR}/generated/page/page_program.h)
set(embedded OFF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${three_source}/package.json ${three_source}/package-lock.json)

# Said as a warning, since the pages of such a build do not open offline;
# `vantrel --version` and every run that writes a page say it again.
function(vantrel_three_fallback why)
  message(WARNING "three.js is not embedded in the web page (${why}): this build's pages load it from its "
                  "pinned public address and need the network. Install npm (Debian package npm) and "
                  "configure again for pages that open offline.")
endfunction()

find_program(NPM_EXECUTABLE npm)
if(NOT VANTREL_EMBED_THREE)
  vantrel_three_fallback("VANTREL_EMBED_THREE is off")
elseif(NOT NPM_EXECUTABLE)
  vantrel_three_fallback("npm not found")
else()
  file(MAKE_DIRECTORY ${three_work})
  file(COPY_FILE ${three_source}/package.json ${three_work}/package.json ONLY_IF_DIFFERENT)
  file(COPY_FILE ${three_source}/package-lock.json ${three_work}/package-lock.json ONLY_IF_DIFFERENT)
  # npm ci again only when the lock file changed since the last install.
  file(SHA256 ${three_source}/package-lock.json lock_hash)
  set(stamp ${three_work}/installed.stamp)
  set(installed "")
  if(EXISTS ${stamp})
    file(READ ${stamp} installed)
  endif()
  set(result 0)
  if(NOT installed STREQUAL lock_hash)
    message(STATUS "three.js for the web page: npm ci in ${three_work}")
    execute_process(COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund --loglevel=error
                    WORKING_DIRECTORY ${three_work} RESULT_VARIABLE result
                    OUTPUT_QUIET ERROR_VARIABLE npm_error)
    if(result EQUAL 0)
      file(WRITE ${stamp} "${lock_hash}")
    endif()
  endif()
  set(esbuild ${three_work}/node_modules/.bin/esbuild)
  set(bundle ${three_work}/viewer.bundle.js)
  if(NOT result EQUAL 0)
    string(STRIP "${npm_error}" npm_error)
    vantrel_three_fallback("npm ci failed: ${npm_error}")
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${three_work}/node_modules
                            ${esbuild} ${CMAKE_CURRENT_SOURCE_DIR}/src/page/viewer/main.js --bundle --minify
                            --format=esm --target=es2022 --legal-comments=none --log-level=error
                            --loader:.vert=text --loader:.frag=text --loader:.glsl=text
                            --outfile=${bundle}
                    WORKING_DIRECTORY ${three_work} RESULT_VARIABLE result ERROR_VARIABLE bundle_error)
    if(NOT result EQUAL 0)
      vantrel_three_fallback("esbuild failed: ${bundle_error}")
    else()
      file(ARCHIVE_CREATE OUTPUT ${bundle}.gz PATHS ${bundle} FORMAT raw COMPRESSION GZip
           COMPRESSION_LEVEL 9 MTIME 0)
      file(READ ${three_work}/node_modules/three/package.json three_package)
      string(JSON three_version GET "${three_package}" version)
      file(READ ${three_work}/node_modules/three/LICENSE three_licence)
      file(READ ${bundle}.gz program_hex HEX)
      # The gzip header's own time stamp (bytes 4 to 7) is the time of the
      # build, whatever MTIME says of the entry: zero it, so that the same
      # sources give the same program (and package) on every build.
      string(SUBSTRING "${program_hex}" 0 8 gzip_head)
      string(SUBSTRING "${program_hex}" 16 -1 gzip_rest)
      set(program_hex "${gzip_head}00000000${gzip_rest}")
      string(LENGTH "${program_hex}" hex_length)
      math(EXPR program_bytes "${hex_length} / 2")
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," program_bytes_text "${program_hex}")
      string(REGEX REPLACE "((0x..,){32})" "\\1\n" program_bytes_text "${program_bytes_text}")
      set(embedded ON)
      message(STATUS "three.js ${three_version} embedded in the web page: ${program_bytes} bytes gzip'd with the viewer")
    endif()
  endif()
endif()

set(program "#pragma once\n\n#include <string_view>\n\n// Generated by src/page/three/embed.cmake.\n")
if(embedded)
  string(APPEND program "#define VANTREL_PAGE_EMBEDS_THREE 1\n"
         "inline constexpr std::string_view kPageThreeVersion = \"${three_version}\";\n"
         "inline constexpr std::string_view kPageThreeLicence = R\"vantrel_licence(${three_licence})vantrel_licence\";\n"
         "// The viewer and three.js, bundled and gzip'd.\n"
         "inline constexpr unsigned char kPageProgram[${program_bytes}] = {\n${program_bytes_text}};\n")
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/page_program.h.new "${program}")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/page_program.h.new ${program_header} COPYONLY)
