# Packages made by CPack from the install rules: a .deb and a .tar.gz on
# Linux, a .zip for the Windows build. `cpack` in the build directory makes
# them; the package test builds and inspects them.
set(CPACK_PACKAGE_NAME rankset)
set(CPACK_PACKAGE_VENDOR "rankset authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The .deb shows these lines as they are: each within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
rankset is a console filter that keeps an ordered multiset of 32-bit signed
integers and answers order queries about it: insert, remove one copy, rank,
k-th smallest, predecessor and successor. It reads the operations as decimal
text from files or standard input and writes one answer line per query.]])
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
# Without a contact of the packager's own, the packages name the project
# itself, at an address under the reserved .invalid domain, which no mail
# can reach.
# Build trees configured before keep the old default, which had no address.
if(RANKSET_PACKAGE_CONTACT STREQUAL "rankset developers")
  unset(RANKSET_PACKAGE_CONTACT CACHE)
endif()
set(RANKSET_PACKAGE_CONTACT "rankset authors <authors@rankset.invalid>" CACHE STRING
  "Maintainer named in the packages, as 'Name <address>'")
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

# The archives hold every install component. The .deb is made from
# components too, all in one package, so that it can go without the
# licence component (package_generators.cmake).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_generators.cmake)

include(CPack)
