# Read by cpack before it packages a cross build: dpkg-shlibdeps, which cpack runs for the
# Depends field, looks up the libraries and their objdump by the host architecture it is told.
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
