if(CMAKE_CROSSCOMPILING)
  # The machine's test framework is built for the machine; build one from
  # source for the target.
  set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

set(unit_tests
  host/host_path_test.cpp
  textio/value_text_test.cpp
  textio/byte_scan_test.cpp
  textio/channel_test.cpp
  textio/file_name_test.cpp
  textio/print_test.cpp
  textio/run_test.cpp
  textio/host_failure_test.cpp
  textio/devices_test.cpp
  board/score_number_test.cpp
  board/escape_sequences_test.cpp
  board/web_page_test.cpp
  board/ranking_data_test.cpp
  app/run_sequence_test.cpp
  app/shaped_boards_test.cpp
  app/command_line_test.cpp
  app/verbose_host_test.cpp
  app/diagnosis_test.cpp
  app/check_test.cpp
  tests/fault_injection_test.cpp
  tests/failure_sites_test.cpp
  tests/working_directory_test.cpp
)
if(WIN32)
  list(APPEND unit_tests host/win32/host-win32_test.cpp tests/win32_run_test.cpp)
else()
  list(APPEND unit_tests host/posix/host-posix_test.cpp host/posix/root-tree-posix_test.cpp
       tests/posix_run_test.cpp
       tests/posix_names_test.cpp)
endif()
add_executable(brinmoss_tests ${unit_tests})
target_link_libraries(brinmoss_tests PRIVATE brinmoss_testhost brinmoss_host
                      GTest::gtest GTest::gtest_main)
if(NOT WIN32)
  target_link_libraries(brinmoss_tests PRIVATE util)
endif()
gtest_discover_tests(brinmoss_tests DISCOVERY_TIMEOUT 120)
# Under wine a process has a console only when it starts in a terminal:
# the console tests of the Win32 host run once more inside a
# pseudo-terminal, where they must not skip.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  find_program(SCRIPT_PROGRAM script)
  if(SCRIPT_PROGRAM)
    add_test(NAME Win32Console.PauseTakesOneWholeKey
             COMMAND ${SCRIPT_PROGRAM} -qec
                     "env WINEDEBUG=-all BRINMOSS_TEST_CONSOLE=1 wine $<TARGET_FILE:brinmoss_tests> --gtest_filter=Win32Host.PauseTakesOneWholeKey --gtest_color=no"
                     /dev/null)
    set_tests_properties(Win32Console.PauseTakesOneWholeKey PROPERTIES
                         TIMEOUT 120)
    add_test(NAME Win32Console.BreakEventEndsThePause
             COMMAND ${SCRIPT_PROGRAM} -qec
                     "env WINEDEBUG=-all BRINMOSS_TEST_CONSOLE=1 wine $<TARGET_FILE:brinmoss_tests> --gtest_filter=Win32Host.BreakEventEndsThePause --gtest_color=no"
                     /dev/null)
    set_tests_properties(Win32Console.BreakEventEndsThePause PROPERTIES
                         TIMEOUT 120)
    add_test(NAME Win32Console.ConsoleAsTheRosterReadsTheConsole
             COMMAND ${SCRIPT_PROGRAM} -qec
                     "env WINEDEBUG=-all BRINMOSS_TEST_CONSOLE=1 wine $<TARGET_FILE:brinmoss_tests> --gtest_filter=Win32Host.ConsoleAsTheRosterReadsTheConsole --gtest_color=no"
                     /dev/null)
    set_tests_properties(Win32Console.ConsoleAsTheRosterReadsTheConsole
                         PROPERTIES TIMEOUT 120)
  endif()
  # COM2 on a pseudo-terminal that nobody reads.
  find_program(PYTHON3_PROGRAM python3)
  if(PYTHON3_PROGRAM)
    add_test(NAME Win32Serial.PortWithoutItsColonTimesOut
             COMMAND ${PYTHON3_PROGRAM}
                     ${CMAKE_CURRENT_SOURCE_DIR}/tests/with_com2_pty.py
                     wine $<TARGET_FILE:brinmoss_tests>
                     --gtest_filter=Win32Host.SerialPortWithoutItsColonTimesOut
                     --gtest_color=no)
    set_tests_properties(Win32Serial.PortWithoutItsColonTimesOut PROPERTIES
                         TIMEOUT 150 SKIP_RETURN_CODE 77
                         ENVIRONMENT WINEDEBUG=-all)
    # Unix links in wine's prefix: a link to nothing, a drive letter that
    # is another name for a folder.
    add_test(NAME Win32Names.UnixLinksInThePrefix
             COMMAND ${PYTHON3_PROGRAM}
                     ${CMAKE_CURRENT_SOURCE_DIR}/tests/with_wine_links.py
                     wine $<TARGET_FILE:brinmoss_tests>
                     --gtest_filter=Win32Host.DanglingLinkAsAFolderIsPathNotFound:Win32Host.CurrentDriveIsTheWorkingDirectorysOwn
                     --gtest_color=no)
    set_tests_properties(Win32Names.UnixLinksInThePrefix PROPERTIES
                         TIMEOUT 150 SKIP_RETURN_CODE 77
                         ENVIRONMENT WINEDEBUG=-all)
  endif()
endif()

# A binary of its own: its allocator can be made to fail.
add_executable(brinmoss_memory_tests tests/memory_test.cpp)
target_link_libraries(brinmoss_memory_tests PRIVATE brinmoss_testhost
                      GTest::gtest GTest::gtest_main)
gtest_discover_tests(brinmoss_memory_tests DISCOVERY_TIMEOUT 120)

add_executable(brinmoss_golden_tests tests/golden_test.cpp)
target_link_libraries(brinmoss_golden_tests PRIVATE brinmoss_options GTest::gtest
                      GTest::gtest_main)
target_compile_definitions(brinmoss_golden_tests PRIVATE
  BRINMOSS_BINARY="$<TARGET_FILE:brinmoss>"
  GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/golden"
  GOLDEN_ADDRESS_DIR="${CMAKE_BINARY_DIR}/golden-addresses")
add_dependencies(brinmoss_golden_tests brinmoss)
gtest_discover_tests(brinmoss_golden_tests DISCOVERY_TIMEOUT 120)

if(NOT WIN32)
  # The program on the real host with short device and lock waits.
  add_executable(brinmoss_quick app/main.cpp)
  target_link_libraries(brinmoss_quick PRIVATE brinmoss_host)
  target_compile_definitions(brinmoss_quick PRIVATE
    BRINMOSS_HOST_HEADER="tests/quick_host.h")
  # A C library allocator that fails where a test says (LD_PRELOAD).
  add_library(brinmoss_failing_malloc SHARED tests/failing_malloc.cpp)
  target_link_libraries(brinmoss_failing_malloc PRIVATE dl)
  # The built program on the real host: one harness, one file per topic.
  file(GLOB e2e_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/*_test.cpp)
  add_executable(brinmoss_posix_e2e_tests ${e2e_tests})
  # The shared test helpers (tests/support.h); the program itself is run,
  # not linked.
  target_include_directories(brinmoss_posix_e2e_tests PRIVATE
                             ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(brinmoss_posix_e2e_tests PRIVATE brinmoss_options GTest::gtest
                        GTest::gtest_main util)
  # Whether the program is built with sanitizers (the list of them is no
  # boolean to the generator expressions).
  if(BRINMOSS_SANITIZE)
    set(sanitized 1)
  else()
    set(sanitized 0)
  endif()
  target_compile_definitions(brinmoss_posix_e2e_tests PRIVATE
    BRINMOSS_BINARY="$<TARGET_FILE:brinmoss>"
    BRINMOSS_QUICK_BINARY="$<TARGET_FILE:brinmoss_quick>"
    BRINMOSS_FAILING_MALLOC="$<TARGET_FILE:brinmoss_failing_malloc>"
    BRINMOSS_SANITIZED=${sanitized}
    BRINMOSS_STATIC=$<BOOL:${BRINMOSS_STATIC_PIE}>
    BRINMOSS_VERSION="${PROJECT_VERSION}"
    BRINMOSS_COMPLETION="${CMAKE_CURRENT_SOURCE_DIR}/cmake/package/brinmoss.bash-completion"
    BRINMOSS_EXAMPLES="${CMAKE_CURRENT_SOURCE_DIR}/examples")
  add_dependencies(brinmoss_posix_e2e_tests brinmoss brinmoss_quick
                   brinmoss_failing_malloc)
  gtest_discover_tests(brinmoss_posix_e2e_tests DISCOVERY_TIMEOUT 60)
  # The web page in headless Chromium, parsed by html5lib, and the data
  # read back as JSON: with the system's python3, where Debian's
  # python3-html5lib is; skipped with a message without chromium.
  find_program(SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(SYSTEM_PYTHON3 python3)
  if(SYSTEM_PYTHON3)
    add_test(NAME Browser.WebPageAndRankingData
             COMMAND ${SYSTEM_PYTHON3}
                     ${CMAKE_CURRENT_SOURCE_DIR}/tests/browser_page_test.py
                     $<TARGET_FILE:brinmoss>
                     ${CMAKE_CURRENT_SOURCE_DIR}/examples)
    set_tests_properties(Browser.WebPageAndRankingData PROPERTIES
                         TIMEOUT 300 SKIP_RETURN_CODE 77)
  endif()
endif()

# The fuzz corpora, replayed once by a plain driver under any compiler.
foreach(target read_line file_name run)
  add_executable(fuzz_replay_${target} tests/fuzz/fuzz_${target}.cpp
                 tests/fuzz/replay.cpp)
  target_link_libraries(fuzz_replay_${target} PRIVATE brinmoss_testhost)
  add_test(NAME FuzzCorpus.${target}
           COMMAND fuzz_replay_${target}
                   ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus/${target})
endforeach()
