# The store sizes at which the fast paths start, and the length of the
# recorded search path: cache variables whose defaults are stated here
# alone, checked here and written into the generated header
# multiset/tuning.h of the build tree, from which the code takes them. The
# fuzz preset lowers them, and so do the tests' low-thresholds variant and
# the benchmarks' unbalanced one through rankset_tuning_header() with
# values of their own, so that small stores reach the lockstep lanes, the
# prefetching walks, the large trees' longer groups and the recursive
# updates. Nothing here looks at the host: the same settings give the same
# header on any machine.
set(rankset_tuning_settings LOCKSTEP_MIN_SIZE PREFETCH_MIN_SIZE READ_AHEAD_MIN_SIZE LARGE_MIN_SIZE SEARCH_PATH_CAPACITY)
set(rankset_default_LOCKSTEP_MIN_SIZE 512)
set(rankset_default_PREFETCH_MIN_SIZE 8192)
set(rankset_default_READ_AHEAD_MIN_SIZE 32768)
set(rankset_default_LARGE_MIN_SIZE 131072)
set(rankset_default_SEARCH_PATH_CAPACITY 96)

set(RANKSET_LOCKSTEP_MIN_SIZE ${rankset_default_LOCKSTEP_MIN_SIZE} CACHE STRING
  "Leaves from which a large batch of queries walks in lockstep lanes (at least 2)")
set(RANKSET_PREFETCH_MIN_SIZE ${rankset_default_PREFETCH_MIN_SIZE} CACHE STRING
  "Leaves from which the lockstep walks prefetch")
set(RANKSET_READ_AHEAD_MIN_SIZE ${rankset_default_READ_AHEAD_MIN_SIZE} CACHE STRING
  "Leaves from which operations read ahead walk for the cache")
set(RANKSET_LARGE_MIN_SIZE ${rankset_default_LARGE_MIN_SIZE} CACHE STRING
  "Leaves from which operations are read ahead in longer groups")
set(RANKSET_SEARCH_PATH_CAPACITY ${rankset_default_SEARCH_PATH_CAPACITY} CACHE STRING
  "Nodes a recorded search path holds (at least 2); deeper updates take the recursive form")

# rankset_tuning_header(DIR [UNBALANCED] [SETTING VALUE]...)
#
# Writes DIR/multiset/tuning.h: each SETTING (LOCKSTEP_MIN_SIZE,
# PREFETCH_MIN_SIZE, READ_AHEAD_MIN_SIZE, LARGE_MIN_SIZE,
# SEARCH_PATH_CAPACITY) from its VALUE, else from the cache variable
# RANKSET_SETTING (empty there, as an older configuration left it, means
# the default); with UNBALANCED, updates never rotate. Code includes it as
# "multiset/tuning.h" with DIR on its include path.
function(rankset_tuning_header dir)
  cmake_parse_arguments(PARSE_ARGV 1 arg "UNBALANCED" "${rankset_tuning_settings}" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rankset_tuning_header: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(setting IN LISTS rankset_tuning_settings)
    if(DEFINED arg_${setting})
      set(value "${arg_${setting}}")
    elseif(RANKSET_${setting} STREQUAL "")
      set(value ${rankset_default_${setting}})
    else()
      set(value "${RANKSET_${setting}}")
    endif()
    if(NOT value MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$")
      message(FATAL_ERROR "RANKSET_${setting} is '${value}': it must be a whole number from 1 to 999999999")
    endif()
    set(RANKSET_TUNED_${setting} ${value})
  endforeach()
  foreach(setting IN ITEMS LOCKSTEP_MIN_SIZE SEARCH_PATH_CAPACITY)
    if(RANKSET_TUNED_${setting} LESS 2)
      message(FATAL_ERROR "RANKSET_${setting} is '${RANKSET_TUNED_${setting}}': it must be at least 2")
    endif()
  endforeach()
  set(RANKSET_DEFAULT_SEARCH_PATH_CAPACITY ${rankset_default_SEARCH_PATH_CAPACITY})
  if(arg_UNBALANCED)
    set(RANKSET_TUNED_KEEPS_BALANCE false)
  else()
    set(RANKSET_TUNED_KEEPS_BALANCE true)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/multiset/tuning.h.in ${dir}/multiset/tuning.h @ONLY)
endfunction()

# The program's own header, in a folder of its own, which a variant's
# copies of the libraries swap for theirs (cmake/libraries.cmake).
set(RANKSET_TUNING_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated/tuning)
rankset_tuning_header(${RANKSET_TUNING_INCLUDE_DIR})
set(rankset_changed_settings)
foreach(setting IN LISTS rankset_tuning_settings)
  if(NOT RANKSET_${setting} STREQUAL "" AND NOT RANKSET_${setting} EQUAL rankset_default_${setting})
    list(APPEND rankset_changed_settings RANKSET_${setting}=${RANKSET_${setting}})
  endif()
endforeach()
if(rankset_changed_settings)
  message(STATUS "rankset: thresholds ${rankset_changed_settings}")
endif()
