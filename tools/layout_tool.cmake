# vantrel-layout in the build folder: the script and its modules are
# copied there, so that build/vantrel-layout sits beside
# build/vantrel-engine and finds it the way an installation does.
# Included from the top CMakeLists.txt.

# The tool's version is the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/tools/vantrel_layout/version.py layout_tool_version REGEX "^VERSION = ")
if(NOT layout_tool_version STREQUAL "VERSION = \"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "tools/vantrel_layout/version.py says ${layout_tool_version}, "
                      "but the project's version is ${PROJECT_VERSION}: make them the same")
endif()

file(GLOB layout_tool_modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/vantrel_layout/*.py)
set(layout_tool_copies ${PROJECT_BINARY_DIR}/vantrel-layout)
foreach(module ${layout_tool_modules})
  get_filename_component(module_name ${module} NAME)
  list(APPEND layout_tool_copies ${PROJECT_BINARY_DIR}/vantrel_layout/${module_name})
endforeach()
add_custom_command(
  OUTPUT ${layout_tool_copies}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/vantrel_layout
  COMMAND ${CMAKE_COMMAND} -E copy ${layout_tool_modules} ${PROJECT_BINARY_DIR}/vantrel_layout/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/tools/vantrel-layout ${PROJECT_BINARY_DIR}/vantrel-layout
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/vantrel-layout ${layout_tool_modules}
  COMMENT "Copying vantrel-layout into the build folder"
  VERBATIM)
add_custom_target(vantrel_layout_tool ALL DEPENDS ${layout_tool_copies})
