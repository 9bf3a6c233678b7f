# The libraries of rankset, built by one function for the program and for
# each variant the tests and the benchmarks build over a tuning header of
# their own (cmake/thresholds.cmake):
#
#   rankset_libraries(SUFFIX TUNING_DIR [PROGRAM])
#
# makes, each name ending in SUFFIX (empty for the program's own):
#   multiset_objects  the container's code: the tree, the store's memory
#                     from the system (streams/reserved_memory.cpp, the one
#                     folder of platform code) and the large-page advice,
#                     compiled position-independent with hidden symbols
#   engine            the filter's batching engine over the container
#                     (engine/), with the container's objects inside it
#   driver            the operation loop (driver/operation_loop.cpp) and the
#                     quoting of names in messages (driver/shell_quoted.cpp)
#   rankset           with PROGRAM, the executable
# The installed library rankset::multiset is made from the program's
# multiset_objects alone (multiset/CMakeLists.txt). The streams library sees
# no tuning and is shared by every variant.
function(rankset_libraries suffix tuning_dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "PROGRAM" "" "")
  set(src ${PROJECT_SOURCE_DIR})
  set(objects multiset_objects${suffix})
  add_library(${objects} OBJECT ${src}/multiset/multiset.cpp ${src}/multiset/reservation.cpp ${src}/streams/reserved_memory.cpp
    ${src}/streams/large_pages.cpp)
  set_target_properties(${objects} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # The tree's headers and the tuning are the implementation's; the public
  # header is all a consumer includes.
  target_include_directories(${objects} PUBLIC $<BUILD_INTERFACE:${src}/include> $<BUILD_INTERFACE:${src}>
    $<BUILD_INTERFACE:${tuning_dir}>)

  add_library(engine${suffix} STATIC ${src}/engine/store.cpp)
  target_include_directories(engine${suffix} PUBLIC ${src} ${src}/include ${RANKSET_CAPACITY_INCLUDE_DIR} ${tuning_dir})
  target_link_libraries(engine${suffix} PUBLIC ${objects})

  add_library(driver${suffix} STATIC ${src}/driver/operation_loop.cpp ${src}/driver/shell_quoted.cpp)
  target_include_directories(driver${suffix} PUBLIC ${src})
  target_link_libraries(driver${suffix} PUBLIC streams engine${suffix})
  set(hardened ${objects} engine${suffix} driver${suffix})

  if(arg_PROGRAM)
    set(program rankset${suffix})
    add_executable(${program} ${src}/driver/main.cpp ${src}/driver/command_line.cpp)
    target_include_directories(${program} PRIVATE ${PROJECT_BINARY_DIR}/driver/generated)
    target_link_libraries(${program} PRIVATE driver${suffix})
    list(APPEND hardened ${program})
    # Symbols bound at start, so that the relocations can be read-only, and
    # no .comment notes of the compilers, as the platform's own packages.
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
      target_link_options(${program} PRIVATE LINKER:-z,relro LINKER:-z,now)
    endif()
    if(CMAKE_OBJCOPY AND NOT WIN32)
      add_custom_command(TARGET ${program} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${program}> VERBATIM)
    endif()
  endif()

  # The hardening that Linux distributions give their packages: the C
  # library's checked variants of its buffer functions in optimised builds
  # (unless the flags given already choose a level).
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
     AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    foreach(target IN LISTS hardened)
      target_compile_definitions(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endforeach()
  endif()
endfunction()

# rankset_variant(NAME [PROGRAM] [UNBALANCED] [SETTING VALUE]...)
#
# NAME's tuning header (rankset_tuning_header) and the libraries over it,
# multiset_objects_NAME, engine_NAME and driver_NAME, and with PROGRAM the
# executable rankset_NAME, in the calling folder's binary folder.
function(rankset_variant name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PROGRAM" "" "")
  set(header_dir ${CMAKE_CURRENT_BINARY_DIR}/tuning_${name})
  rankset_tuning_header(${header_dir} ${arg_UNPARSED_ARGUMENTS})
  set(program)
  if(arg_PROGRAM)
    set(program PROGRAM)
  endif()
  rankset_libraries(_${name} ${header_dir} ${program})
  if(arg_PROGRAM)
    set_target_properties(rankset_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()
