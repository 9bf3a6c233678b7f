# Read by cpack once for each generator. The .debs take every install
# component but the licence, since their copyright files, which Debian's
# rules name as the one place for it, already hold the licence's text; each
# .deb's synopsis is the first line of its own description, not the
# project's summary, which the archives keep.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL licence)
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
