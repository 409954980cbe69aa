# Module bitmaps in a cross build. The generators draw with Cairo, which has no MinGW build, and a
# cross build cannot run what it compiles anyway: so they are built for this machine, from the same
# sources, in a build tree of their own inside this one (native-art/), and run from there. The
# native tree configures the modules alone and builds only the generators that modules ask for.
#
# Included by tools/CMakeLists.txt in place of the kit; defines add_module_bitmaps with the
# native build's signature: add_module_bitmaps(<module> <generator target>).
include(ExternalProject)

# A cache entry: the functions run in other directories' scopes, where a plain variable of the tools
# folder is not seen.
set(PANEL_NATIVE_ART_DIR ${CMAKE_BINARY_DIR}/native-art CACHE INTERNAL "native build of the bitmap generators")
set_property(GLOBAL PROPERTY PANEL_NATIVE_ART_GENERATORS "")

function(add_module_bitmaps module generator)
  set(out_dir ${CMAKE_BINARY_DIR}/bitmaps/${module})
  set(table ${out_dir}/module_bitmaps.cpp)
  set(program ${PANEL_NATIVE_ART_DIR}/bin/${generator})
  set_property(GLOBAL APPEND PROPERTY PANEL_NATIVE_ART_GENERATORS ${generator})
  add_custom_command(
    OUTPUT ${table}
    COMMAND ${program} --out ${out_dir}
    DEPENDS native_art ${program}
    COMMENT "Drawing the ${module} bitmaps"
    VERBATIM)
  target_sources(${module} PRIVATE ${table})
  set_source_files_properties(${table} PROPERTIES GENERATED TRUE)
endfunction()

# Once every module has named its generator: one native build makes them all. It runs at every
# build and leaves the programs untouched when nothing changed, so the bitmaps are drawn again only
# when their sources did.
function(_panel_add_native_art)
  get_property(generators GLOBAL PROPERTY PANEL_NATIVE_ART_GENERATORS)
  set(programs ${generators})
  list(TRANSFORM programs PREPEND ${PANEL_NATIVE_ART_DIR}/bin/)
  ExternalProject_Add(native_art
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${PANEL_NATIVE_ART_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DPANEL_MODULES_ONLY=ON
               -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${PANEL_NATIVE_ART_DIR}/bin
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${PANEL_NATIVE_ART_DIR} --target ${generators}
    BUILD_ALWAYS TRUE
    BUILD_BYPRODUCTS ${programs}
    INSTALL_COMMAND "")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _panel_add_native_art)
