# Source-based coverage with clang (RANKSET_COVERAGE, the coverage preset):
# every file is compiled with the profile counters and the coverage mapping,
# so the inline product code counts wherever it is compiled, in the programs
# and in the tests alike. The tests that take part write their raw profiles,
# and so do the programs they start, one file per process (%p) merged by
# binary (%m), into one folder; the folder is emptied before they run and
# checked once they all have (rankset_coverage_tests). The coverage test
# preset leaves out the one end-to-end test that runs rankset under a file
# size limit: the limit stops the profile's own write at exit, whose error
# would join the messages the test compares. A full device, which the
# other tests use, takes the same path through the code.
if(NOT RANKSET_COVERAGE)
  set(RANKSET_COVERAGE_TEST_PROPERTIES)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "RANKSET_COVERAGE needs clang's source-based coverage; the compiler is ${CMAKE_CXX_COMPILER_ID}")
endif()
string(REGEX MATCH "^[0-9]+" rankset_clang_major "${CMAKE_CXX_COMPILER_VERSION}")
find_program(RANKSET_LLVM_PROFDATA NAMES llvm-profdata-${rankset_clang_major} llvm-profdata REQUIRED)
find_program(RANKSET_LLVM_COV NAMES llvm-cov-${rankset_clang_major} llvm-cov REQUIRED)
find_program(RANKSET_PYTHON NAMES python3 REQUIRED)

add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
add_link_options(-fprofile-instr-generate)

set(RANKSET_PROFILE_DIR ${PROJECT_BINARY_DIR}/coverage/profiles)
# For the tests that take part: the fixture that empties the folder first
# and checks it last, and where the profiles go.
set(RANKSET_COVERAGE_TEST_PROPERTIES FIXTURES_REQUIRED coverage
  ENVIRONMENT LLVM_PROFILE_FILE=${RANKSET_PROFILE_DIR}/%p-%m.profraw)

# The tests that empty the profile folder before the tests that take part,
# and merge, report and check the profiles after them. OBJECTS are the
# binaries whose code ran: the programs and the test executables.
function(rankset_coverage_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "OBJECTS")
  add_test(NAME coverage_reset COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/coverage)
  add_test(NAME coverage_check COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/coverage_report.sh
    ${RANKSET_LLVM_PROFDATA} ${RANKSET_LLVM_COV} ${RANKSET_PYTHON} ${PROJECT_SOURCE_DIR}
    ${PROJECT_BINARY_DIR}/coverage ${arg_OBJECTS})
  set_tests_properties(coverage_reset PROPERTIES FIXTURES_SETUP coverage LABELS coverage)
  set_tests_properties(coverage_check PROPERTIES FIXTURES_CLEANUP coverage LABELS coverage TIMEOUT 300)
endfunction()
