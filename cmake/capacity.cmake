# The store's capacity, RANKSET_CAPACITY: the most values stored at once.
# It sizes the node pool and the sorted copy of the leaves, which are static
# memory, so this checks the setting, states the static memory it takes,
# compiles with a code model that can address that much, and refuses a
# setting that the target cannot link or that this machine could not start.
# The code and the texts take the capacity from one generated header,
# multiset/capacity.h, and the default is set here alone.
#
# Static memory is reserved when the program starts and used as values
# arrive. Linux, in its default overcommit mode, refuses to start a program
# whose static memory exceeds the machine's memory and swap; as the refusal
# comes after the old program image is gone, the process dies of a
# segmentation fault before any of its code runs, and nothing in rankset
# could report it. The check is therefore made here, against this machine
# or the memory that RANKSET_MEMORY_MIB names.
# The default, 2^24 values, takes 836 MiB of static memory, of which a run
# uses only the pages of the values it stores. That is 18% below the
# largest capacity that starts with the address space limited to 1 GiB
# (ulimit -v 1048576: 20,480,000 values start, 20,500,000 do not), as a
# machine of 1 GiB of memory must start it, and below the 1 GiB of static
# memory that builds for Windows take at most.
set(RANKSET_DEFAULT_CAPACITY 16777216)
set(RANKSET_CAPACITY ${RANKSET_DEFAULT_CAPACITY} CACHE STRING "Most values the store holds at once; sizes the node pool")
set(RANKSET_MEMORY_MIB "" CACHE STRING
  "Memory and swap, in MiB, of the machines that will run rankset; empty for this machine's")

# Subtree sizes are signed 32-bit: the 2 x capacity + 1 nodes of a full
# pool must fit.
set(rankset_capacity_ceiling 1073741822)
if(NOT RANKSET_CAPACITY MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$"
   OR RANKSET_CAPACITY GREATER rankset_capacity_ceiling)
  message(FATAL_ERROR "RANKSET_CAPACITY is '${RANKSET_CAPACITY}': it must be a whole number "
    "from 1 to ${rankset_capacity_ceiling}")
endif()

# Static bytes for a capacity: 48 bytes for each of the capacity + 1 slots
# of sibling nodes, 4 for each of the capacity + 1 leaves of the sorted
# copy, and a quarter byte per leaf for the search levels laid over the
# copy (one 64-byte block per 17 blocks of 16 leaves below), so 52.25 x
# capacity, and at most 300 KiB for the stream buffers, the queries in
# flight and the blocks' rounding. The capacity_edges test holds these
# figures to the built binary's.
set(rankset_quarter_bytes_per_value 209)
math(EXPR rankset_fixed_bytes "53 + 300 * 1024")
function(rankset_static_bytes capacity out)
  math(EXPR bytes "(${rankset_quarter_bytes_per_value} * ${capacity}) / 4 + ${rankset_fixed_bytes}")
  set(${out} ${bytes} PARENT_SCOPE)
endfunction()
# The largest capacity whose static memory fits in `limit` bytes.
function(rankset_capacity_within limit out)
  math(EXPR capacity "(${limit} - ${rankset_fixed_bytes}) * 4 / ${rankset_quarter_bytes_per_value}")
  if(capacity GREATER rankset_capacity_ceiling)
    set(capacity ${rankset_capacity_ceiling})
  endif()
  set(${out} ${capacity} PARENT_SCOPE)
endfunction()
function(rankset_mib bytes out)
  math(EXPR tenths "(${bytes} * 10 + 524288) / 1048576")
  math(EXPR whole "${tenths} / 10")
  math(EXPR tenth "${tenths} % 10")
  set(${out} "${whole}.${tenth} MiB" PARENT_SCOPE)
endfunction()

rankset_static_bytes(${RANKSET_CAPACITY} RANKSET_STATIC_BYTES)
rankset_mib(${RANKSET_STATIC_BYTES} RANKSET_STATIC_TEXT)
set(rankset_capacity_max ${rankset_capacity_ceiling})

# The default small code model puts all code and static data within 2 GiB.
# Past 1 GiB of static data, x86-64 ELF targets compile with the medium
# model, which addresses large objects with 64-bit offsets; clang's linker
# step must then keep those offsets as they are (--no-relax). Other targets
# stay within 1 GiB.
set(rankset_small_model_bytes 1073741824)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT WIN32 AND NOT APPLE
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(RANKSET_STATIC_BYTES GREATER rankset_small_model_bytes)
    add_compile_options(-mcmodel=medium)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      add_link_options(LINKER:--no-relax)
    endif()
  endif()
else()
  rankset_capacity_within(${rankset_small_model_bytes} rankset_capacity_max)
  if(RANKSET_CAPACITY GREATER rankset_capacity_max)
    message(FATAL_ERROR "RANKSET_CAPACITY ${RANKSET_CAPACITY} takes ${RANKSET_STATIC_BYTES} bytes of static memory; "
      "builds for this target hold at most ${rankset_small_model_bytes} bytes (1 GiB), a capacity of at most "
      "${rankset_capacity_max}")
  endif()
endif()

# The memory of the machines that will run it: as given, or this machine's
# memory and swap when it builds for itself on Linux.
set(memory_mib "${RANKSET_MEMORY_MIB}")
set(memory_source "RANKSET_MEMORY_MIB")
if(memory_mib STREQUAL "" AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
  cmake_host_system_information(RESULT host_memory QUERY TOTAL_PHYSICAL_MEMORY TOTAL_VIRTUAL_MEMORY)
  list(GET host_memory 0 ram_mib)
  list(GET host_memory 1 swap_mib)
  math(EXPR memory_mib "${ram_mib} + ${swap_mib}")
  set(memory_source "this machine's memory and swap")
  # In the strict overcommit mode the kernel's commit limit is the bound.
  if(EXISTS /proc/sys/vm/overcommit_memory)
    file(READ /proc/sys/vm/overcommit_memory overcommit)
    file(READ /proc/meminfo meminfo)
    if(overcommit MATCHES "^2" AND meminfo MATCHES "CommitLimit: *([0-9]+) kB")
      math(EXPR memory_mib "${CMAKE_MATCH_1} / 1024")
      set(memory_source "this machine's commit limit (strict overcommit)")
    endif()
  endif()
elseif(NOT memory_mib STREQUAL "" AND NOT memory_mib MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "RANKSET_MEMORY_MIB is '${RANKSET_MEMORY_MIB}': it must be a whole number of MiB")
endif()
if(NOT memory_mib STREQUAL "")
  math(EXPR memory_bytes "${memory_mib} * 1048576")
  rankset_capacity_within(${memory_bytes} memory_capacity)
  if(memory_capacity LESS rankset_capacity_max)
    set(rankset_capacity_max ${memory_capacity})
  endif()
  if(RANKSET_STATIC_BYTES GREATER memory_bytes)
    message(FATAL_ERROR "RANKSET_CAPACITY ${RANKSET_CAPACITY} takes ${RANKSET_STATIC_BYTES} bytes of static memory, "
      "more than the ${memory_mib} MiB (${memory_bytes} bytes) of ${memory_source}: Linux would refuse to start rankset, which would die of a "
      "segmentation fault at start. The largest capacity for ${memory_mib} MiB is ${memory_capacity}; for "
      "machines with more, set RANKSET_MEMORY_MIB to their memory and swap in MiB.")
  endif()
endif()

message(STATUS "rankset: capacity ${RANKSET_CAPACITY}: ${RANKSET_STATIC_TEXT} (${RANKSET_STATIC_BYTES} bytes) of static "
  "memory, reserved at start and used as values are stored; largest capacity here: ${rankset_capacity_max}")
# For the tests of the capacity's edges.
set(RANKSET_CAPACITY_MAX ${rankset_capacity_max})

# The limit as the texts state it: "1 value" or "N values".
function(rankset_capacity_text capacity out)
  if(capacity EQUAL 1)
    set(${out} "1 value" PARENT_SCOPE)
  else()
    set(${out} "${capacity} values" PARENT_SCOPE)
  endif()
endfunction()

# Writes DIR/multiset/capacity.h for a capacity; code includes it as
# "multiset/capacity.h" with DIR on its include path.
function(rankset_capacity_header capacity dir)
  set(rankset_header_capacity ${capacity})
  rankset_capacity_text(${capacity} rankset_header_text)
  rankset_static_bytes(${capacity} bytes)
  rankset_mib(${bytes} rankset_header_static)
  configure_file(${PROJECT_SOURCE_DIR}/multiset/capacity.h.in ${dir}/multiset/capacity.h @ONLY)
endfunction()

rankset_capacity_text(${RANKSET_CAPACITY} RANKSET_CAPACITY_TEXT)
# The header of this build's capacity, for the multiset library.
set(RANKSET_CAPACITY_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
rankset_capacity_header(${RANKSET_CAPACITY} ${RANKSET_CAPACITY_INCLUDE_DIR})
