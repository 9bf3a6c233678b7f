# Packages made by CPack from the install rules: a .deb and a .tar.gz on
# Linux, a .zip for the Windows build. `cpack` in the build directory makes
# them; the package test builds and inspects them.
set(CPACK_PACKAGE_NAME rankset)
set(CPACK_PACKAGE_VENDOR "rankset developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "rankset keeps an ordered multiset of 32-bit signed integers and answers order queries about it: insert, remove one copy, rank, k-th smallest, predecessor and successor, read as decimal text on standard input.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(RANKSET_PACKAGE_CONTACT "rankset developers" CACHE STRING
  "Maintainer named in the packages, such as 'Name <address>'")
set(CPACK_PACKAGE_CONTACT "${RANKSET_PACKAGE_CONTACT}")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The library dependencies are read off the binary where dpkg-shlibdeps is
# there to do it (Debian's dpkg-dev).
find_program(RANKSET_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RANKSET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
