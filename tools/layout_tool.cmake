# vantrel-layout in the build folder: the script and its modules are
# copied there (with the Python module vantrel), so that build/vantrel-layout sits beside
# build/vantrel-engine and finds it the way an installation does.
# Included from the top CMakeLists.txt.

# The tool's version is the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/tools/vantrel_layout/version.py layout_tool_version REGEX "^VERSION = ")
if(NOT layout_tool_version STREQUAL "VERSION = \"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "tools/vantrel_layout/version.py says ${layout_tool_version}, "
                      "but the project's version is ${PROJECT_VERSION}: make them the same")
endif()

file(GLOB layout_tool_modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/vantrel_layout/*.py)
# The Python module vantrel in build/python (build/vantrel is the
# converter): PYTHONPATH=build/python imports it.
file(GLOB python_module_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/vantrel/*.py)
set(layout_tool_copies ${PROJECT_BINARY_DIR}/vantrel-layout)
foreach(module ${layout_tool_modules})
  get_filename_component(module_name ${module} NAME)
  list(APPEND layout_tool_copies ${PROJECT_BINARY_DIR}/vantrel_layout/${module_name})
endforeach()
foreach(module ${python_module_files})
  get_filename_component(module_name ${module} NAME)
  list(APPEND layout_tool_copies ${PROJECT_BINARY_DIR}/python/vantrel/${module_name})
endforeach()
add_custom_command(
  OUTPUT ${layout_tool_copies}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/vantrel_layout ${PROJECT_BINARY_DIR}/python/vantrel
  COMMAND ${CMAKE_COMMAND} -E copy ${layout_tool_modules} ${PROJECT_BINARY_DIR}/vantrel_layout/
  COMMAND ${CMAKE_COMMAND} -E copy ${python_module_files} ${PROJECT_BINARY_DIR}/python/vantrel/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/tools/vantrel-layout ${PROJECT_BINARY_DIR}/vantrel-layout
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/vantrel-layout ${layout_tool_modules} ${python_module_files}
  COMMENT "Copying vantrel-layout into the build folder"
  VERBATIM)
add_custom_target(vantrel_layout_tool ALL DEPENDS ${layout_tool_copies})
