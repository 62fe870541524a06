# Helpers shared by every folder's CMakeLists.txt.

# Precompiled headers: the Qt and standard headers nearly every source includes are parsed once
# per library, and once for all tests (each test reuses the one of scanvale_test_pch), instead of
# once per source. The lists only add headers that the sources include anyway, so a build without
# them compiles the same code. On by default for clang, whose precompiled headers load lazily: a
# small test compiles in half the time, the largest in four fifths. gcc reads its whole (over
# 100 MB for these lists) into every source and takes 13 s to write one: small sources became
# slower and the libraries no faster, so it is off there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_scanvale_pch_default ON)
else()
  set(_scanvale_pch_default OFF)
endif()
option(SCANVALE_PCH "Precompile the Qt and standard headers the sources share" ${_scanvale_pch_default})
set(SCANVALE_PCH_STD <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional> <map>
                     <memory> <mutex> <string> <thread> <vector>)
set(SCANVALE_PCH_CORE ${SCANVALE_PCH_STD} <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QDir>
                      <QElapsedTimer> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument>
                      <QJsonObject> <QList> <QMap> <QObject> <QPointer> <QRegularExpression>
                      <QSettings> <QString> <QStringList> <QThread> <QTimer> <QVariant> <QVector>)
set(SCANVALE_PCH_WIDGETS ${SCANVALE_PCH_CORE} <QAction> <QApplication> <QColor> <QComboBox> <QDialog>
                         <QFileDialog> <QHBoxLayout> <QIcon> <QImage> <QLabel> <QLineEdit>
                         <QMainWindow> <QMenu> <QMessageBox> <QMouseEvent> <QPainter> <QPixmap>
                         <QPushButton> <QScreen> <QToolBar> <QVBoxLayout> <QWidget>)
set(SCANVALE_PCH_TESTS ${SCANVALE_PCH_WIDGETS} <QSignalSpy> <QTemporaryDir> <QTest>)

# scanvale_precompile(<target> <list>): precompiles the headers of SCANVALE_PCH_<list> for the
# target's own sources.
function(scanvale_precompile target list)
  if(SCANVALE_PCH)
    target_precompile_headers(${target} PRIVATE ${SCANVALE_PCH_${list}})
  endif()
endfunction()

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
    # Widget headers only where the library uses widgets; Qt's core ones where it uses Qt.
    list(FILTER ARG_DEPS INCLUDE REGEX "^(Qt5::|scanvale_)")
    if(ARG_DEPS MATCHES "Qt5::Widgets|scanvale_(view|dialogs|app)")
      scanvale_precompile(${name} WIDGETS)
    elseif(ARG_DEPS)
      scanvale_precompile(${name} CORE)
    endif()
  else()
    # A folder with headers only (or nothing yet) still gives its users the include path.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_INCLUDES})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Runs a screen test's command inside an X server of its own (of the size given by --screen WxH,
# 1920x1080 by default).
set(SCANVALE_OWN_DISPLAY ${CMAKE_SOURCE_DIR}/tests/support/own_display.sh)

# scanvale_test(NAME <target> LABEL <unit|device|gui|screen> SOURCES ... [DEPS ...] [TIMEOUT s]
#               [NO_TEST])
# One QtTest executable under ctest. Every test runs offscreen with its own settings folder and
# working directory (the test support fixture moves them into temporary folders). With NO_TEST
# only the executable is built: its runs, each with its own arguments, are registered by
# scanvale_test_run.
function(scanvale_test name)
  cmake_parse_arguments(ARG "NO_TEST" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE scanvale_test_support Qt5::Test ${ARG_DEPS})
  scanvale_reuse_test_pch(${name})
  if(NOT ARG_NO_TEST)
    scanvale_test_run(${name} TARGET ${name} LABEL ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# scanvale_test_run(<test> TARGET <target> LABEL <label> [TIMEOUT s] [SCREEN WxH] [WINDOW_MANAGER]
#                   [ARGS ...])
# One run of a test executable under ctest, with the arguments given: a screen test's run in an
# X server of its own, of the SCREEN size when one is given, with a window manager in it when
# WINDOW_MANAGER is given.
function(scanvale_test_run name)
  cmake_parse_arguments(ARG "WINDOW_MANAGER" "TARGET;LABEL;TIMEOUT;SCREEN" "ARGS" ${ARGN})
  if(ARG_LABEL STREQUAL "screen")
    # Each screen test in an X server of its own, so that they run side by side.
    set(_display ${SCANVALE_OWN_DISPLAY})
    if(ARG_SCREEN)
      list(APPEND _display --screen ${ARG_SCREEN})
    endif()
    if(ARG_WINDOW_MANAGER)
      list(APPEND _display --window-manager)
    endif()
    add_test(NAME ${name} COMMAND ${_display} $<TARGET_FILE:${ARG_TARGET}> ${ARG_ARGS})
  elseif(ARG_SCREEN OR ARG_WINDOW_MANAGER)
    message(FATAL_ERROR "${name}: only a screen test has a screen of its own")
  else()
    add_test(NAME ${name} COMMAND ${ARG_TARGET} ${ARG_ARGS})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABEL STREQUAL "screen")
    # screen tests draw into a real X server (Xvfb), started for each by SCANVALE_OWN_DISPLAY
    set(_env "QT_QPA_PLATFORM=xcb")
  endif()
  # QtTest's own watchdog (5 minutes a test function) misses the start of a function that
  # follows the last one closely and then times from an earlier one, so it ended runs of long
  # device tests in the middle of a function: the run's time-out here is the one limit.
  math(EXPR _functionTimeoutMs "${ARG_TIMEOUT} * 1000")
  list(APPEND _env "QTEST_FUNCTION_TIMEOUT=${_functionTimeoutMs}")
  if(SANITIZE)
    # Allocation stacks come from the fast (frame-pointer) unwinder: whole stacks through Qt,
    # which is built without frame pointers, take the slow unwinder on every allocation, which
    # made Qt-heavy tests 30 to 200 times slower than without the sanitizers. The platform
    # plugins' allocations are still recognised by the suppressions; a shorter stack can only
    # match fewer of them, so no leak is hidden by it.
    list(APPEND _env "UBSAN_OPTIONS=print_stacktrace=1"
                     "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp"
                     "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan.supp")
    if(ARG_LABEL STREQUAL "screen")
      # The program draws nothing with OpenGL, but Qt's GLX integration has Mesa load its
      # software driver for every window. On some processors that driver keeps an allocation of
      # its start-up and is unloaded before the leak check, so the report points into an unknown
      # module that no suppression can name. Without the integration no Mesa code enters the
      # process, whatever the machine's processor and GL driver, and every other allocation is
      # still checked.
      list(APPEND _env "QT_XCB_GL_INTEGRATION=none")
    endif()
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

# scanvale_reuse_test_pch(<target>): the target's sources use the tests' precompiled headers
# (scanvale_test_pch in tests/support). Every user links the test support library, so it is
# compiled with at least the Qt modules (and their macros) the headers were precompiled with.
function(scanvale_reuse_test_pch target)
  if(SCANVALE_PCH)
    target_precompile_headers(${target} REUSE_FROM scanvale_test_pch)
  endif()
endfunction()
