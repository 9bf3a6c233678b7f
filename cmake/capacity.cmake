# The store's default capacity, RANKSET_CAPACITY: the most values a run
# stores at once unless it asks for another limit. The store is reserved at
# run time for the run's capacity, so this only checks the setting and
# writes it, with the texts that state it, into the generated header
# multiset/capacity.h, from which the code and the texts take it; the
# project's default is set here alone.
#
# The default, 2^24 values, takes 836 MiB of address space, of which a run
# uses only the pages of the values it stores.
set(RANKSET_DEFAULT_CAPACITY 16777216)
set(RANKSET_CAPACITY ${RANKSET_DEFAULT_CAPACITY} CACHE STRING
  "Most values a run stores at once unless it asks for another limit")

# Subtree sizes are signed 32-bit: the 2 x capacity + 1 nodes of a full
# pool must fit, and the weight balance's arithmetic bounds it a little
# further (multiset/node_pool.h, largest_capacity).
set(rankset_capacity_ceiling 1073741822)
if(NOT RANKSET_CAPACITY MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$"
   OR RANKSET_CAPACITY GREATER rankset_capacity_ceiling)
  message(FATAL_ERROR "RANKSET_CAPACITY is '${RANKSET_CAPACITY}': it must be a whole number "
    "from 1 to ${rankset_capacity_ceiling}")
endif()

# The memory a run at the default capacity takes, as the texts state it:
# 48 bytes for each of the capacity + 1 slots of sibling nodes, 4 for each
# of the capacity + 1 leaves of the sorted copy, and a quarter byte per leaf
# for the search levels laid over the copy (one 64-byte block per 17 blocks
# of 16 leaves below), so 52.25 x capacity, and at most 300 KiB for the
# stream buffers, the queries in flight and the blocks' rounding.
math(EXPR rankset_memory_bytes "(209 * ${RANKSET_CAPACITY}) / 4 + 53 + 300 * 1024")
math(EXPR rankset_memory_tenths "(${rankset_memory_bytes} * 10 + 524288) / 1048576")
math(EXPR rankset_memory_whole "${rankset_memory_tenths} / 10")
math(EXPR rankset_memory_tenth "${rankset_memory_tenths} % 10")
set(RANKSET_STATIC_TEXT "${rankset_memory_whole}.${rankset_memory_tenth} MiB")

# The limit as the texts state it: "1 value" or "N values".
if(RANKSET_CAPACITY EQUAL 1)
  set(RANKSET_CAPACITY_TEXT "1 value")
else()
  set(RANKSET_CAPACITY_TEXT "${RANKSET_CAPACITY} values")
endif()

message(STATUS "rankset: default capacity ${RANKSET_CAPACITY_TEXT}, ${RANKSET_STATIC_TEXT} reserved at start "
  "and used as values are stored")

# DIR/multiset/capacity.h; code includes it as "multiset/capacity.h" with
# DIR on its include path.
set(RANKSET_CAPACITY_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/multiset/capacity.h.in ${RANKSET_CAPACITY_INCLUDE_DIR}/multiset/capacity.h @ONLY)
