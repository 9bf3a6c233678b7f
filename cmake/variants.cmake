# Variants of the program's libraries for the tests and the benchmarks: the
# same sources as multiset and driver, and on request the rankset
# executable, built over a tuning header of their own (cmake/thresholds.cmake)
# that lowers the sizes at which the fast paths start, so that small inputs
# reach them, or builds the tree without its balance step.
#
#   rankset_variant(NAME [PROGRAM] [UNBALANCED] [SETTING VALUE]...)
#
# writes NAME's header with rankset_tuning_header() and makes the static
# libraries multiset_NAME and driver_NAME and, with PROGRAM, the executable
# rankset_NAME in the calling folder's binary folder. Each copy takes its
# sources, include folders, definitions, options and links from the target
# it copies, as they stand when the function is called, with NAME's header
# folder in place of the program's and the other copies linked in place of
# their originals. The streams library does not see the header, and every
# variant links it as it is.
set(rankset_variant_libraries multiset driver)

# VALUES with the program's header folder and the original libraries
# replaced by NAME's.
function(rankset_variant_values values name header_dir out)
  set(result)
  foreach(v IN LISTS values)
    if(v STREQUAL RANKSET_TUNING_INCLUDE_DIR)
      set(v ${header_dir})
    endif()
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

function(rankset_variant name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PROGRAM" "" "")
  set(header_dir ${CMAKE_CURRENT_BINARY_DIR}/tuning_${name})
  rankset_tuning_header(${header_dir} ${arg_UNPARSED_ARGUMENTS})
  set(targets ${rankset_variant_libraries})
  if(arg_PROGRAM)
    list(APPEND targets rankset)
  endif()
  foreach(base IN LISTS targets)
    get_target_property(type ${base} TYPE)
    get_target_property(source_dir ${base} SOURCE_DIR)
    get_target_property(sources ${base} SOURCES)
    set(files)
    foreach(file IN LISTS sources)
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${source_dir})
      list(APPEND files ${file})
    endforeach()
    if(type STREQUAL "EXECUTABLE")
      add_executable(${base}_${name} ${files})
    else()
      add_library(${base}_${name} STATIC ${files})
    endif()
    foreach(property IN ITEMS INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                              INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS
                              LINK_OPTIONS INTERFACE_LINK_OPTIONS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(values ${base} ${property})
      if(values)
        rankset_variant_values("${values}" ${name} ${header_dir} values)
        set_property(TARGET ${base}_${name} PROPERTY ${property} "${values}")
      endif()
    endforeach()
  endforeach()
endfunction()
