# Variants of the program's libraries: the same sources as streams,
# multiset and driver, and on request the rankset executable, compiled with
# other definitions: a variant can lower the sizes at which the fast paths
# start, so that small inputs reach them, or build the tree without its
# balance step, for the benchmarks.
#
#   rankset_variant(NAME [DEFINITIONS DEF...] [PROGRAM])
#
# makes the static libraries streams_NAME, multiset_NAME and driver_NAME
# and, with PROGRAM, the executable rankset_NAME in the calling folder's
# binary folder. Each copy takes its sources, include folders, definitions,
# options and links from the target it copies, as they stand when the
# function is called, and links the other copies in place of their
# originals. DEFINITIONS are added publicly, so that the code that links a
# variant compiles the shared inline code as the variant does, and take the
# place of the originals' definitions of the same names (the configured
# thresholds, for one).
set(rankset_variant_libraries streams multiset driver)

# The values of a list-valued target property, with the original libraries
# replaced by the variant's copies.
function(rankset_variant_values values name out)
  set(result)
  foreach(v IN LISTS values)
    foreach(library IN LISTS rankset_variant_libraries)
      if(v STREQUAL library)
        set(v ${library}_${name})
      elseif(v STREQUAL "$<LINK_ONLY:${library}>")
        set(v "$<LINK_ONLY:${library}_${name}>")
      endif()
    endforeach()
    list(APPEND result "${v}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Makes BASE_NAME, a copy of the library or executable BASE.
function(rankset_variant_copy base name definitions)
  set(copy ${base}_${name})
  get_target_property(type ${base} TYPE)
  get_target_property(source_dir ${base} SOURCE_DIR)
  get_target_property(sources ${base} SOURCES)
  set(files)
  foreach(file IN LISTS sources)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${source_dir})
    list(APPEND files ${file})
  endforeach()
  if(type STREQUAL "EXECUTABLE")
    add_executable(${copy} ${files})
    set(scope PRIVATE)
  else()
    add_library(${copy} STATIC ${files})
    set(scope PUBLIC)
  endif()
  # A definition of the variant's own replaces the original's of that name.
  set(overridden)
  foreach(definition IN LISTS definitions)
    string(REGEX REPLACE "=.*" "" definition_name "${definition}")
    list(APPEND overridden ${definition_name})
  endforeach()
  foreach(property IN ITEMS INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                            INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS
                            LINK_OPTIONS INTERFACE_LINK_OPTIONS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(values ${base} ${property})
    if(values AND property MATCHES "COMPILE_DEFINITIONS$")
      foreach(definition_name IN LISTS overridden)
        list(FILTER values EXCLUDE REGEX "^${definition_name}(=|$)")
      endforeach()
    endif()
    if(values)
      rankset_variant_values("${values}" ${name} values)
      set_property(TARGET ${copy} PROPERTY ${property} "${values}")
    endif()
  endforeach()
  if(definitions)
    target_compile_definitions(${copy} ${scope} ${definitions})
  endif()
endfunction()

function(rankset_variant name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PROGRAM" "" "DEFINITIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rankset_variant(${name}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(targets ${rankset_variant_libraries})
  if(arg_PROGRAM)
    list(APPEND targets rankset)
  endif()
  foreach(base IN LISTS targets)
    rankset_variant_copy(${base} ${name} "${arg_DEFINITIONS}")
  endforeach()
endfunction()
