# One static library per source folder, named after the folder. Sources are
# every .cpp below the folder except its main/ subfolder (the executable);
# a folder's CMakeLists.txt, when present, adds its own link dependencies.
function(tyrovast_folder folder below)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/${folder}/main/")
  if(srcs)
    add_library(${folder} STATIC ${srcs})
    target_include_directories(${folder} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${folder} PUBLIC ${below} Threads::Threads)
  else()
    add_library(${folder} INTERFACE)
    target_include_directories(${folder} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${folder} INTERFACE ${below} Threads::Threads)
  endif()
  if(EXISTS ${PROJECT_SOURCE_DIR}/${folder}/deps.cmake)
    include(${PROJECT_SOURCE_DIR}/${folder}/deps.cmake)
  endif()
endfunction()

# A test executable per test folder: tests/<name>/*.cpp linked with the
# libraries given, run through CTest.
function(tyrovast_test name)
  if(TYROVAST_TEST_FILES)
    set(srcs "")
    foreach(pattern IN LISTS TYROVAST_TEST_FILES)
      if(pattern MATCHES "^${name}/")
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
        list(APPEND srcs ${found})
      endif()
    endforeach()
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  # Every suite program with the platform layer keeps off the machine's ports.
  if(NOT name STREQUAL "math")
    list(APPEND srcs ${PROJECT_SOURCE_DIR}/tests/host_devices.cpp)
  endif()
  add_executable(test_${name} ${srcs})
  # Under ThreadSanitizer the suites' own code is built unoptimised: it
  # compiles several times faster, and the game's code it drives keeps its
  # optimisation.
  if(TYROVAST_TSAN)
    target_compile_options(test_${name} PRIVATE -O0)
  endif()
  # The suites' own code is checked for its addresses and for a float
  # converted to an integer that cannot hold it (a test shows the build
  # traps it), not for the rest of undefined behaviour: those checks of the
  # code the tests are made of took half of the suites' build (the vptr
  # check on every test's calls a third). The game's code, which the suites
  # link and drive, keeps every check. The suites' own code is built
  # unoptimised, as under ThreadSanitizer.
  if(TYROVAST_SANITIZE)
    target_compile_options(test_${name} PRIVATE -fno-sanitize=undefined -O0)
  endif()
  target_link_libraries(test_${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  # Every suite includes the test framework and much of the standard library:
  # those headers are parsed once, into a precompiled header that the suites
  # built with the same options share. The maths suite lies below the
  # platform layer, whose SDL flags every other suite takes, so it has its
  # own. A header the compiler cannot use is a warning, so an error in a
  # -Werror build.
  target_compile_options(test_${name} PRIVATE -Winvalid-pch)
  set(pch_key TYROVAST_TEST_PCH)
  if(name STREQUAL "math")
    set(pch_key TYROVAST_TEST_PCH_MATH)
  endif()
  get_property(pch_owner GLOBAL PROPERTY ${pch_key})
  if(pch_owner)
    target_precompile_headers(test_${name} REUSE_FROM ${pch_owner})
  else()
    target_precompile_headers(test_${name} PRIVATE <gtest/gtest.h> <algorithm> <cmath> <cstdio> <cstdlib>
                              <cstring> <filesystem> <fstream> <string> <vector>)
    set_property(GLOBAL PROPERTY ${pch_key} test_${name})
  endif()
  # TYROVAST_CHECKED_BUILD is 1 in the sanitizer build.
  target_compile_definitions(test_${name} PRIVATE
    TYROVAST_CHECKED_BUILD=$<BOOL:${TYROVAST_SANITIZE}>
    TYROVAST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TYROVAST_GAME_DIR="${TYROVAST_GAME_DIR}"
    TYROVAST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The whole-game runs start the real game twice for thousands of frames.
  # They are the longest tests, so a fresh build (which has no measured
  # times yet) starts them first rather than leaving them to trail at the end.
  set(timeout 120)
  set(cost 0)
  if(name STREQUAL "e2e")
    # Linked cabinets race through a lossy relay in real time: on a loaded
    # two-core machine a run can take most of half an hour.
    set(timeout 1800)
    set(cost 1000)
  elseif(name STREQUAL "tools")
    # The data builder's suite lays out the whole demo data set, twice in
    # one test: minutes under the sanitizers on a busy machine.
    set(timeout 900)
  endif()
  # Slots: scripts/test runs ctest with two slots a core. A test that
  # computes takes two, a core. A test that starts the game takes one: at
  # each start the game waits a second while it measures the processor's
  # clock, and the test waits on the files, logs and signals it follows, so
  # two such tests share a core and keep it busy.
  set(slots 2)
  if(name STREQUAL "e2e" OR name STREQUAL "tools")
    set(slots 1)
  endif()
  if(name STREQUAL "e2e")
    # A linked run starts two to four game processes that run as fast as
    # they can, side by side: it has the machine's cores to itself (as many
    # as ctest may use) rather than counting as one job beside others.
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "LinkedCabinetsRun.*"
                         TEST_LIST linked_tests PROPERTIES TIMEOUT ${timeout} COST ${cost} PROCESSORS 64)
    # The stalled-calls run bounds the game's waits for the calls it holds
    # (generously, but by the clock): it has a core of its own.
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "Stall.*"
                         PROPERTIES TIMEOUT ${timeout} COST ${cost} PROCESSORS 2)
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-LinkedCabinetsRun.*:Stall.*:RealTimeRace.*"
                         PROPERTIES TIMEOUT ${timeout} COST ${cost} PROCESSORS ${slots})
    # The race in real time on two CPUs needs a machine like the cabinet's,
    # and the machine to itself: "ctest -L benchmark_machine" runs it, the
    # test command leaves it out.
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "RealTimeRace.*"
                         TEST_LIST real_time_tests
                         PROPERTIES TIMEOUT 900 LABELS benchmark_machine RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES TIMEOUT ${timeout} COST ${cost} PROCESSORS ${slots})
  endif()
endfunction()
