# The Windows zip, made by every Windows build (`cmake --build --preset windows-x64`, and x86):
# build/<preset>/skelvan-panel-<version>-windows-<x64|x86>.zip, one folder of the same name inside:
#   panelhost.exe, Skelvan.dll, Q4d.dll     the host and the modules beside it (host/core/launch.cpp)
#   README-windows.txt                      starting the panel, opening it on a tablet (CRLF)
#   flightgear\Protocol, flightgear\Aircraft FlightGear's protocol file and the Skelvan aircraft
#   docs\, README.md                        the documentation
#   copyright.txt, cpp-httplib-LICENSE.txt  the panel's and the compiled-in libraries' terms
# scripts/windows-test.sh checks the list of the zip's files.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  set(_panel_zip_arch x86)
else()
  set(_panel_zip_arch x64)
endif()
set(_panel_zip_name skelvan-panel-${PROJECT_VERSION}-windows-${_panel_zip_arch})
set(_panel_zip ${CMAKE_BINARY_DIR}/${_panel_zip_name}.zip)
set(_panel_zip_stage ${CMAKE_BINARY_DIR}/windows-zip)
set(_panel_zip_dir ${_panel_zip_stage}/${_panel_zip_name})

# Text files with Windows line ends, for Notepad.
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/README-windows.txt.in
               ${CMAKE_BINARY_DIR}/packaging/README-windows.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/copyright.txt
               COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/third_party/cpp-httplib/LICENSE
               ${CMAKE_BINARY_DIR}/packaging/cpp-httplib-LICENSE.txt COPYONLY)

file(GLOB_RECURSE _panel_zip_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*
     ${CMAKE_SOURCE_DIR}/flightgear/*)
add_custom_command(
  OUTPUT ${_panel_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_panel_zip_stage} ${_panel_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_panel_zip_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:panelhost> $<TARGET_FILE:Skelvan> $<TARGET_FILE:Q4d>
          ${CMAKE_BINARY_DIR}/packaging/README-windows.txt ${CMAKE_BINARY_DIR}/packaging/copyright.txt
          ${CMAKE_BINARY_DIR}/packaging/cpp-httplib-LICENSE.txt ${CMAKE_SOURCE_DIR}/README.md
          ${_panel_zip_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/flightgear ${_panel_zip_dir}/flightgear
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/docs ${_panel_zip_dir}/docs
  COMMAND ${CMAKE_COMMAND} -E chdir ${_panel_zip_stage}
          ${CMAKE_COMMAND} -E tar cf ${_panel_zip} --format=zip ${_panel_zip_name}
  DEPENDS panelhost Skelvan Q4d ${_panel_zip_inputs} ${CMAKE_BINARY_DIR}/packaging/README-windows.txt
          ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
  COMMENT "Zipping ${_panel_zip_name}.zip"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${_panel_zip})
