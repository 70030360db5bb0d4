# The page's program: the viewer's modules (src/page/viewer/*.js, with the
# GLSL of src/page/viewer/shaders/) and the loader (src/page/loader.js, a
# plain script).
#
# With npm, three/embed.cmake bundles the modules with esbuild from main.js.
# Without it the modules are joined here, in the order of
# vantrel_page_modules, into one module script that imports three.js by its
# bare names (the page's import map resolves them). The modules are written
# for this: each import on one line; a module imports only from modules
# before it in the order; `export` only before a declaration; top-level
# names unique across the modules (a clash is a syntax error of the joined
# script, which the tests check with node --check). The join:
#   - drops the imports of sibling modules (`import { a } from './x.js';`),
#   - turns a shader's import (`import name from './shaders/f.vert';`) into
#     `const name = `...`;` holding the file's text,
#   - keeps each import of three.js once, at the top,
#   - drops `export ` before declarations.
# Both routes read the same files; configure runs again when one changes.

set(vantrel_page_modules tuning dom state decode names edge_table shaders build splat tone frames labels camera selection colours sizes edge_style edge_pick panel edge_panel address input api main)
set(vantrel_page_viewer ${CMAKE_CURRENT_LIST_DIR}/viewer)

# vantrel_join_page_modules(OUT): the joined program in OUT.
function(vantrel_join_page_modules out)
  set(imports "")
  set(body "")
  set(joined "")
  foreach(module IN LISTS vantrel_page_modules)
    set(file ${vantrel_page_viewer}/${module}.js)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} text)
    set(text "\n${text}")
    if(text MATCHES "\nexport (default|\\{)")
      message(FATAL_ERROR "${file}: `export` stands only before a declaration (the modules are joined without a bundler)")
    endif()
    # Sibling modules: each must come earlier in the order.
    string(REGEX MATCHALL "\nimport [^\n]* from '\\./[a-z_]+\\.js'" siblings "${text}")
    foreach(sibling IN LISTS siblings)
      string(REGEX REPLACE ".* from '\\./([a-z_]+)\\.js'" "\\1" name "${sibling}")
      if(NOT name IN_LIST joined)
        message(FATAL_ERROR "${file}: imports ${name}.js, which is not before it in vantrel_page_modules (src/page/program.cmake)")
      endif()
    endforeach()
    string(REGEX REPLACE "\nimport [^\n]* from '\\./[a-z_]+\\.js';" "" text "${text}")
    # Shaders: their text, as a template literal.
    string(REGEX MATCHALL "\nimport [A-Za-z_]+ from '\\./shaders/[a-z_]+\\.(vert|frag|glsl)'" shaders "${text}")
    foreach(shader IN LISTS shaders)
      string(REGEX REPLACE "\nimport ([A-Za-z_]+) from '\\./(shaders/[a-z_.]+)'" "\\1" name "${shader}")
      string(REGEX REPLACE "\nimport ([A-Za-z_]+) from '\\./(shaders/[a-z_.]+)'" "\\2" path "${shader}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vantrel_page_viewer}/${path})
      file(READ ${vantrel_page_viewer}/${path} source)
      string(REPLACE "\\" "\\\\" source "${source}")
      string(REPLACE "`" "\\`" source "${source}")
      string(REPLACE "$" "\\$" source "${source}")
      string(REPLACE "${shader};" "\nconst ${name} = `${source}`;" text "${text}")
    endforeach()
    # three.js: each import once.
    string(REGEX MATCHALL "\nimport [^\n]* from '[a-z][^'\n]*'" bare "${text}")
    foreach(line IN LISTS bare)
      string(FIND "${imports}" "${line};" seen)
      if(seen EQUAL -1)
        string(APPEND imports "${line};")
      endif()
    endforeach()
    string(REGEX REPLACE "\nimport [^\n]* from '[a-z][^'\n]*';" "" text "${text}")
    if(text MATCHES "\nimport ")
      message(FATAL_ERROR "${file}: an import the join does not know (each import on one line, from './x.js', './shaders/...' or three)")
    endif()
    string(REPLACE "\nexport " "\n" text "${text}")
    string(APPEND body "\n// ---- ${module}.js${text}")
    list(APPEND joined ${module})
  endforeach()
  string(SUBSTRING "${imports}" 1 -1 imports)
  set(${out} "// The viewer's modules (src/page/viewer), joined in order.\n${imports}\n${body}" PARENT_SCOPE)
endfunction()

# The joined viewer on its own, for the checks (node --check, the browser).
vantrel_join_page_modules(viewer_script)
set(viewer_joined ${CMAKE_CURRENT_BINARY_DIR}/generated/page/viewer_joined.js)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/page_viewer_joined.js.new "${viewer_script}")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/page_viewer_joined.js.new ${viewer_joined} COPYONLY)

# generated/page/page_scripts.h: the loader, and the joined viewer for a
# page that does not embed three.js. The viewer is longer than the 65,536
# characters a string literal may hold in portable C++ (-Woverlength-strings),
# so it is compiled in as characters ('\\x2f', ...).
file(READ ${CMAKE_CURRENT_LIST_DIR}/loader.js loader_script)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/loader.js ${CMAKE_CURRENT_LIST_FILE})
file(READ ${viewer_joined} viewer_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," viewer_bytes "${viewer_hex}")
set(page_scripts "#pragma once\n\n#include <string_view>\n\n// Generated by src/page/program.cmake from src/page/loader.js and the modules of src/page/viewer.\n")
string(APPEND page_scripts "inline constexpr std::string_view kPageLoaderScript = R\"vantrel_js(${loader_script})vantrel_js\";\n")
string(APPEND page_scripts "inline constexpr char kPageViewerBytes[] = {\n${viewer_bytes}};\n"
       "inline constexpr std::string_view kPageViewerScript{kPageViewerBytes, sizeof kPageViewerBytes};\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/page_scripts.h.new "${page_scripts}")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/page_scripts.h.new
               ${CMAKE_CURRENT_BINARY_DIR}/generated/page/page_scripts.h COPYONLY)
