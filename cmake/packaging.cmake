# Packages made by CPack from the install rules: .debs and a .tar.gz on
# Linux, a .zip for the Windows build. `cpack` in the build directory makes
# them; the package test builds and inspects them. Included once the top
# folder is done (CMakeLists.txt), so that every install rule, the Python
# module's among them, is known here.
#
# The .debs are made one for each install component:
#   program  rankset          the filter, its manual page and documents
#   dev      librankset-dev   the header, the library, the CMake package
#                             and the pkg-config file
#   python   python3-rankset  the Python module, when its folder installs it
# The archives hold every component at once. The .debs are meant for the
# static library: a shared one would need a runtime package of its own.
set(CPACK_PACKAGE_NAME rankset)
set(CPACK_PACKAGE_VENDOR "rankset authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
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

get_cmake_property(rankset_components COMPONENTS)
set(rankset_python_package OFF)
if("python" IN_LIST rankset_components)
  set(rankset_python_package ON)
endif()

# Each package's copyright file and changelog in its own documentation
# folder, where Debian's rules want them; the rankset package's are the
# program's own (doc/CMakeLists.txt). These are left out of a plain
# `cmake --install`, which installs the documents once, in
# share/doc/rankset/, and are installed with their component alone, as
# CPack installs each package's.
set(rankset_changelog ${PROJECT_BINARY_DIR}/changelog)
if(RANKSET_GZIP AND NOT WIN32)
  set(rankset_changelog ${PROJECT_BINARY_DIR}/changelog.gz)
endif()
set(rankset_doc_components dev)
set(rankset_doc_packages librankset-dev)
if(rankset_python_package)
  list(APPEND rankset_doc_components python)
  list(APPEND rankset_doc_packages python3-rankset)
endif()
foreach(component package IN ZIP_LISTS rankset_doc_components rankset_doc_packages)
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${rankset_changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# The .debs, one for each component but the licence, which only the
# archives take (package_generators.cmake): their copyright files already
# hold the licence's text, and Debian's rules name that file as the one
# place for it.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_generators.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library dependencies are read off the binaries where dpkg-shlibdeps
# is there to do it (Debian's dpkg-dev).
find_program(RANKSET_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RANKSET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# Each description's first line is its package's synopsis; the .deb shows
# the lines as they are: each within 80 columns.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME rankset)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION [[
console filter over an ordered multiset of 32-bit integers
rankset is a console filter that keeps an ordered multiset of 32-bit signed
integers and answers order queries about it: insert, remove one copy, rank,
k-th smallest, predecessor and successor. It reads the operations as decimal
text from files or standard input and writes one answer line per query.]])

set(CPACK_DEBIAN_DEV_PACKAGE_NAME librankset-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION [[
ordered multiset of 32-bit integers for C++: development files
rankset::multiset is a C++20 ordered multiset of 32-bit signed integers
that holds true duplicates and answers rank, k-th smallest, count,
predecessor and successor in logarithmic time, one at a time or in
batches, in one block of memory reserved when the store is made.
.
This package holds the header <rankset/multiset.h>, the library, the CMake
package (find_package(rankset 0.3) gives the target rankset::multiset) and
the pkg-config file rankset.pc.]])

if(rankset_python_package)
  # The module is built for one Python 3 minor version (its extension's
  # name carries that version's tag): the one CMake finds here, as the
  # module's own build does.
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  math(EXPR rankset_python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-rankset)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${rankset_python_next})")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION [[
ordered multiset of 32-bit integers for Python 3
The Python 3 module rankset keeps an ordered multiset of 32-bit signed
integers that holds true duplicates and answers rank, k-th smallest, count,
predecessor and successor in logarithmic time, over the same store as the
C++ library rankset::multiset.]])
endif()

include(CPack)
