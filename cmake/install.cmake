# The library's install, the `dev` component: the header under
# include/rankset/, librankset in the library folder CMAKE_INSTALL_LIBDIR
# (lib/x86_64-linux-gnu on Debian, lib elsewhere: CMakeLists.txt), and
# under that folder the CMake package (find_package(rankset 0.3) gives
# rankset::multiset) and the pkg-config file rankset.pc.
include(CMakePackageConfigHelpers)

set(RANKSET_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rankset)
set(RANKSET_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS multiset EXPORT ranksetTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev NAMELINK_COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/rankset DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
  FILES_MATCHING PATTERN "*.h")
install(EXPORT ranksetTargets NAMESPACE rankset:: DESTINATION ${RANKSET_CMAKE_DIR} COMPONENT dev)

# A 0.x version promises nothing across minor versions: 0.3.x accepts a
# request for 0.3 or 0.3.y up to its own patch level, and nothing else.
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ranksetConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/ranksetConfig.cmake INSTALL_DESTINATION ${RANKSET_CMAKE_DIR}
  NO_SET_AND_CHECK_MACRO)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/ranksetConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/ranksetConfig.cmake ${PROJECT_BINARY_DIR}/cmake/ranksetConfigVersion.cmake
  DESTINATION ${RANKSET_CMAKE_DIR} COMPONENT dev)

# rankset.pc finds its prefix from where it lies (${pcfiledir}), so that
# the one file is right under /usr in the .deb, under /usr/local and under
# any --prefix given to cmake --install. A static library needs the C++
# runtime its code calls (the exceptions of the constructors): a C++
# compiler links it anyway, and `pkg-config --static` names it for a link
# by any other driver. An absolute folder given to GNUInstallDirs stays as
# it is.
function(rankset_pc_dir dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${RANKSET_PKGCONFIG_DIR}")
  set(rankset_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  set(rankset_pc_prefix "\${pcfiledir}")
  string(REGEX MATCHALL "[^/]+" rankset_pc_levels "${RANKSET_PKGCONFIG_DIR}")
  foreach(level IN LISTS rankset_pc_levels)
    string(APPEND rankset_pc_prefix "/..")
  endforeach()
endif()
rankset_pc_dir("${CMAKE_INSTALL_INCLUDEDIR}" rankset_pc_includedir)
rankset_pc_dir("${CMAKE_INSTALL_LIBDIR}" rankset_pc_libdir)
get_target_property(rankset_library_type multiset TYPE)
set(rankset_pc_libs_private)
if(rankset_library_type STREQUAL "STATIC_LIBRARY" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(rankset_pc_libs_private "Libs.private: -lstdc++")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/rankset.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/rankset.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/rankset.pc DESTINATION ${RANKSET_PKGCONFIG_DIR} COMPONENT dev)
