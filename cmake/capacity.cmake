# The store's default capacity, RANKSET_CAPACITY: the most values a run
# stores at once unless it asks for another limit. The store is reserved at
# run time for the run's capacity, so this only checks the setting and
# writes it, with the texts that state it, into the generated header
# engine/capacity.h, from which the code and the texts take it; the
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

# The memory of the store at the default capacity, as the texts state it
# and as store_bytes() in engine/store.cpp works it out (a unit
# test holds the two to the same text): the container's 64-byte head and 48
# bytes for each of the capacity +
# 1 slots of sibling nodes, 4 for each of the capacity + 1 leaves of the
# sorted copy in blocks of 16, and one 64-byte block per 17 blocks below
# for each search level laid over the copy, with a spare block; each part
# rounded up to whole cache lines. About 52.25 x capacity.
math(EXPR rankset_slot_bytes "64 + ((${RANKSET_CAPACITY} + 1) * 48 + 63) / 64 * 64")
math(EXPR rankset_copy_blocks "(${RANKSET_CAPACITY} + 1 + 15) / 16")
set(rankset_below ${rankset_copy_blocks})
set(rankset_upper_blocks 1)
while(rankset_below GREATER 1)
  math(EXPR rankset_below "(${rankset_below} + 16) / 17")
  math(EXPR rankset_upper_blocks "${rankset_upper_blocks} + ${rankset_below}")
endwhile()
math(EXPR rankset_memory_bytes "${rankset_slot_bytes} + (${rankset_copy_blocks} + ${rankset_upper_blocks}) * 64")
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

message(STATUS "rankset: default capacity ${RANKSET_CAPACITY_TEXT}, a store of ${RANKSET_STATIC_TEXT} "
  "(${rankset_memory_bytes} bytes) reserved at start and used as values are stored")

# DIR/engine/capacity.h; code includes it as "engine/capacity.h" with
# DIR on its include path.
set(RANKSET_CAPACITY_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/engine/capacity.h.in ${RANKSET_CAPACITY_INCLUDE_DIR}/engine/capacity.h @ONLY)
