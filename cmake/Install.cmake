# Installing panelhost (`cmake --install`) and packaging it as a Debian package (the `package`
# target, CPack's DEB generator; docs/install.md says why CPack and not a debian/ folder).
#
# The layout, below the prefix (/usr in the package, /usr/local by default):
#   bin/panelhost
#   lib/panelhost/libSkelvan.so, libQ4d.so    the modules, and the kiosk launcher
#   lib/systemd/user/panelhost.service        per user; lib/systemd/system/ the system-wide one
#   share/panelhost/flightgear/Protocol/      FlightGear's protocol file (fgfs --data=...)
#   share/panelhost/kiosk/                    the kiosk's autostart entry
#   share/doc/panelhost/                      README.md, docs/, copyright, changelog
#   share/man/man1/panelhost.1.gz
# panelhost finds its modules at ../lib/panelhost from its own folder, so an installation can be
# moved as a whole; the page's assets are inside the executable.
include(GNUInstallDirs)

set(PANEL_INSTALL_MODULEDIR "lib/panelhost" CACHE STRING
    "where the gauge modules are installed, relative to the prefix")
# The prefix of the Debian package: the modules' folder there is one that a copied executable
# looks in too.
set(PANEL_PACKAGE_PREFIX "/usr")

# What host/core/launch.cpp looks in: the modules relative to the executable, then the folders of
# the configured and the packaged installations.
file(RELATIVE_PATH _panel_modules_from_bin /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${PANEL_INSTALL_MODULEDIR})
if(WIN32)
  set(_panel_modules_from_bin ".")  # the Windows zip: the DLLs beside panelhost.exe
endif()
target_compile_definitions(panelhost_core PRIVATE
  PANELHOST_MODULE_DIR_FROM_BIN="${_panel_modules_from_bin}"
  PANELHOST_CONFIGURED_MODULE_DIR="${CMAKE_INSTALL_PREFIX}/${PANEL_INSTALL_MODULEDIR}"
  PANELHOST_PACKAGED_MODULE_DIR="${PANEL_PACKAGE_PREFIX}/${PANEL_INSTALL_MODULEDIR}")

if(WIN32)
  include(WindowsZip)  # the zip of panelhost.exe, the DLLs, FlightGear's files and the docs
  return()
endif()

# Relocation read-only after start-up: what Debian's builds link with, and lintian asks for.
foreach(target panelhost Skelvan Q4d)
  target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
endforeach()

set(_panel_doc ${CMAKE_INSTALL_DATADIR}/doc/panelhost)
set(_panel_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS panelhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Loaded with dlopen, never linked: plain files, as Debian wants shared objects.
install(TARGETS Skelvan Q4d LIBRARY DESTINATION ${PANEL_INSTALL_MODULEDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(PROGRAMS ${_panel_packaging}/kiosk/panelhost-kiosk DESTINATION ${PANEL_INSTALL_MODULEDIR})
install(FILES ${_panel_packaging}/kiosk/panelhost-kiosk.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/panelhost/kiosk)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/flightgear/ DESTINATION ${CMAKE_INSTALL_DATADIR}/panelhost/flightgear)
install(FILES ${_panel_packaging}/systemd/panelhost.service DESTINATION lib/systemd/user)
install(FILES ${_panel_packaging}/systemd/system/panelhost.service DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${_panel_packaging}/copyright DESTINATION ${_panel_doc})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${_panel_doc}/docs)

# The changelog and the manual page, compressed as Debian wants them: no time stamp in the header,
# so the same sources give the same package.
set(_panel_generated ${CMAKE_BINARY_DIR}/packaging)
configure_file(${_panel_packaging}/changelog.in ${_panel_generated}/changelog @ONLY)
foreach(pair "changelog|changelog" "panelhost.1|${_panel_packaging}/panelhost.1")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 source)
  if(NOT IS_ABSOLUTE ${source})
    set(source ${_panel_generated}/${source})
  endif()
  set(zipped ${_panel_generated}/${name}.gz)
  add_custom_command(OUTPUT ${zipped}
    COMMAND gzip -9nc ${source} > ${zipped}
    DEPENDS ${source}
    COMMENT "Compressing ${name} for the package")
  list(APPEND _panel_zipped ${zipped})
endforeach()
add_custom_target(panel_packaging_files ALL DEPENDS ${_panel_zipped})
install(FILES ${_panel_generated}/changelog.gz DESTINATION ${_panel_doc})
install(FILES ${_panel_generated}/panelhost.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: panelhost_<version>_<architecture>.deb in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME panelhost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${PANEL_PACKAGE_PREFIX})
set(CPACK_PACKAGE_CONTACT "Skelvan panel developers <panel@skelvan.invalid>" CACHE STRING
    "the package's Maintainer field")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cockpit panel of the Skelvan ultralight, live in a browser")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "panelhost loads the Skelvan and Q4d gauge modules, simulates the aircraft
(or follows FlightGear), draws the panel's 19 gauges and the Q4D flight
computer, and serves the live panel to a browser on this machine or a
tablet. It also runs scenario files and a JSON console. A systemd unit
starts the panel at boot; a kiosk launcher shows it full screen on a touch
screen attached to the same machine.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium, flightgear")
# Depends: what dpkg-shlibdeps finds for the libraries the executable and modules link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Maintainer scripts of our own: the units read again after an install, a running system-wide
# panel restarted on an upgrade and stopped on removal. (CPack's own would only run ldconfig, which
# the modules in lib/panelhost do not need: they are loaded by path.)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_panel_packaging}/debian/postinst
    ${_panel_packaging}/debian/prerm ${_panel_packaging}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(CMAKE_CROSSCOMPILING)
  # The package's architecture, and the one dpkg-shlibdeps reads the libraries of (it runs from
  # cpack, so it is told through the environment: cmake/CPackEnvironment.cmake).
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE PANEL_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PANEL_DEB_ARCH})
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/CPackEnvironment.cmake)
endif()
include(CPack)
