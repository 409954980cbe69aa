# Header-only libraries of the build machine, for a cross build: nlohmann-json, CLI11 and stb (whose
# code the Windows build compiles from its headers) from Debian's packages. Their headers sit in /usr/include beside the build machine's C library, which a
# cross compiler must never search, and their CMake packages lie outside the toolchain's search
# root. So each library's own folder is linked into a folder of the build tree, and that folder
# alone is searched. The targets have the names that find_package gives in a native build.
set(_panel_headers_dir ${CMAKE_BINARY_DIR}/build-machine-headers)

function(panel_build_machine_headers target folder package)
  if(NOT IS_DIRECTORY /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: install ${package} (scripts/deps.sh)")
  endif()
  file(MAKE_DIRECTORY ${_panel_headers_dir})
  file(CREATE_LINK /usr/include/${folder} ${_panel_headers_dir}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_panel_headers_dir})
endfunction()

panel_build_machine_headers(nlohmann_json::nlohmann_json nlohmann nlohmann-json3-dev)
panel_build_machine_headers(CLI11::CLI11 CLI libcli11-dev)
panel_build_machine_headers(panel_stb_headers stb libstb-dev)
