# Read by cpack once for each generator: the .deb takes every install
# component but the licence, since its copyright file, which Debian's rules
# name as the one place for it, already holds the licence's text, and but
# the Python package (component python), which needs python3 and is no
# part of the filter's package.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL licence python)
endif()
