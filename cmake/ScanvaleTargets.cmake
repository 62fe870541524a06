# Helpers shared by every folder's CMakeLists.txt.

# scanvale_library(NAME <target> [DEPS ...] [INCLUDES dir ...] [EXCLUDE file ...]): a static library
# of the sources in the calling folder, whose users see its folder (and INCLUDES) on their path. Sources are globbed so that a new file in a folder needs no edit elsewhere.
function(scanvale_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE;INCLUDES" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(_excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _sources ${CMAKE_CURRENT_SOURCE_DIR}/${_excluded})
  endforeach()
  list(FILTER _sources INCLUDE REGEX "\\.(cpp|ui|qrc)$")
  if(_sources)
    file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${_sources} ${_headers})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_INCLUDES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # A folder with headers only (or nothing yet) still gives its users the include path.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_INCLUDES})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# scanvale_test(NAME <target> LABEL <unit|device|gui|screen> SOURCES ... [DEPS ...] [TIMEOUT s])
# One QtTest executable under ctest. Every test runs offscreen with its own settings folder and
# working directory (the test support fixture moves them into temporary folders).
function(scanvale_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE scanvale_test_support Qt5::Test ${ARG_DEPS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABEL STREQUAL "screen")
    # screen tests draw into the real X server that scripts/test.sh starts with xvfb-run
    set(_env "QT_QPA_PLATFORM=xcb")
  endif()
  if(SANITIZE)
    # Full stacks let the suppressions recognise allocations made inside Qt's platform plugins.
    list(APPEND _env "ASAN_OPTIONS=fast_unwind_on_malloc=0"
                     "UBSAN_OPTIONS=print_stacktrace=1"
                     "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp"
                     "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan.supp")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "${_env};SCANVALE_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
  if(ARG_LABEL STREQUAL "device")
    # Device tests spend minutes waiting for the devices' time-outs; started first (a fresh build
    # has no timings of its own yet), they overlap the rest instead of ending the run alone.
    set_tests_properties(${name} PROPERTIES COST ${ARG_TIMEOUT})
  endif()
endfunction()

# scanvale_library_part(<target>): compiles the sources of the calling folder into a library
# defined in a parent folder and puts the folder on its users' include path. Each driver series
# under src/sdk/drivers is such a part of the lidar library, so the front class's factory can
# create every driver without a dependency cycle between libraries.
function(scanvale_library_part target)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  target_sources(${target} PRIVATE ${_sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# scanvale_fuzz_target(NAME <target> SOURCES ... [DEPS ...] [RUNS n] [RSS_LIMIT_MB m]): a fuzz
# target, one source that defines LLVMFuzzerTestOneInput, with its seed folder corpus/<target>/
# beside the calling CMakeLists.txt. Under SCANVALE_FUZZ it links libFuzzer and its test (label
# fuzz) runs RUNS inputs (default 5000) grown from the seeds; new inputs go to
# build/fuzz-corpus/<target>, never into the sources. Any other build links the replay driver
# instead, which runs the seeds and a fixed set of their mutations, so the invariants are checked
# by the normal and thread-sanitizer suites too. Both fail an input that takes the process's peak
# memory past RSS_LIMIT_MB (default 2048 under libFuzzer, no limit in the replay).
function(scanvale_fuzz_target name)
  cmake_parse_arguments(ARG "" "RUNS;RSS_LIMIT_MB" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 5000)
  endif()
  set(_rss_fuzzer 2048)
  set(_rss_replay)
  if(ARG_RSS_LIMIT_MB)
    set(_rss_fuzzer ${ARG_RSS_LIMIT_MB})
    set(_rss_replay -rss_limit_mb=${ARG_RSS_LIMIT_MB})
  endif()
  set(_seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE scanvale_fuzz_support ${ARG_DEPS})
  if(SCANVALE_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(_grown ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${_grown} ${CMAKE_BINARY_DIR}/fuzz-artifacts)
    # -seed fixes the run so that a finding in CI repeats; -timeout turns a hang into a finding.
    add_test(NAME ${name} COMMAND ${name} -runs=${ARG_RUNS} -seed=1 -timeout=10 -rss_limit_mb=${_rss_fuzzer}
                                  -print_final_stats=1
                                  -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-artifacts/${name}-
                                  ${_grown} ${_seeds})
  else()
    target_link_libraries(${name} PRIVATE scanvale_fuzz_replay)
    add_test(NAME ${name} COMMAND ${name} -runs=${ARG_RUNS} ${_rss_replay} ${_seeds})
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen")
  if(SANITIZE)
    # Leaks inside Qt itself are suppressed by the Qt frames that tests/fuzz/lsan.supp names;
    # only whole stacks show those frames.
    list(APPEND _env "ASAN_OPTIONS=fast_unwind_on_malloc=0:malloc_context_size=255"
                     "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/fuzz/lsan.supp"
                     "UBSAN_OPTIONS=print_stacktrace=1"
                     "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan.supp")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600 ENVIRONMENT "${_env}")
endfunction()
