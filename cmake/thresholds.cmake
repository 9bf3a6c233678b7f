# The store sizes at which the fast paths start, and the length of the
# recorded search path: cache variables that reach the code as compile
# definitions of the multiset library, which passes them on to everything
# that links it. Empty keeps the code's own default, which the headers hold
# (multiset/order_queries.h, multiset/leafy_tree.h). The fuzz preset and the
# tests' low-thresholds variant lower them, so that small stores reach the
# lockstep lanes, the prefetching walks, the large trees' longer groups and the
# recursive updates.
set(RANKSET_LOCKSTEP_MIN_SIZE "" CACHE STRING
  "Leaves from which a large batch of queries walks in lockstep lanes; empty for the code's default (512)")
set(RANKSET_PREFETCH_MIN_SIZE "" CACHE STRING
  "Leaves from which the lockstep walks prefetch; empty for the code's default (8192)")
set(RANKSET_READ_AHEAD_MIN_SIZE "" CACHE STRING
  "Leaves from which operations read ahead walk for the cache; empty for the code's default (32768)")
set(RANKSET_LARGE_MIN_SIZE "" CACHE STRING
  "Leaves from which operations are read ahead in longer groups; empty for the code's default (131072)")
set(RANKSET_SEARCH_PATH_CAPACITY "" CACHE STRING
  "Nodes a recorded search path holds; deeper updates take the recursive form; empty for the code's default (96)")

set(RANKSET_THRESHOLD_DEFINITIONS)
foreach(threshold IN ITEMS RANKSET_LOCKSTEP_MIN_SIZE RANKSET_PREFETCH_MIN_SIZE RANKSET_READ_AHEAD_MIN_SIZE
                          RANKSET_LARGE_MIN_SIZE
                          RANKSET_SEARCH_PATH_CAPACITY)
  if(NOT ${threshold} STREQUAL "")
    if(NOT ${threshold} MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$")
      message(FATAL_ERROR "${threshold} is '${${threshold}}': it must be empty or a whole number "
        "from 1 to 999999999")
    endif()
    list(APPEND RANKSET_THRESHOLD_DEFINITIONS ${threshold}=${${threshold}})
  endif()
endforeach()
if(RANKSET_THRESHOLD_DEFINITIONS)
  message(STATUS "rankset: thresholds ${RANKSET_THRESHOLD_DEFINITIONS}")
endif()
