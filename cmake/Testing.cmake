# Test helpers shared by every folder.
#
# Labels:
#   unit  - GoogleTest unit tests; the sanitizer build (ASan+UBSan) runs them too
#   tsan  - tests of threaded code; the ThreadSanitizer build runs them
#   jvm   - tests that create a real JVM (each test case in its own process)
#   e2e   - black-box runs of the real programs
#   gui   - tests that need an X display (run under xvfb-run)
#   systemd - the installed sample unit run by systemd in a container (root)
#   fuzz  - short libFuzzer runs (fuzz build only)

set(LAUNCHER_TEST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests)

# The directory the tests run in (those of launcher_add_gtest and the
# launcher's script tests). Configured as root, it is a directory of
# the unprivileged user 65534 in the build tree: every run of the tests as
# root is then a run from an ordinary user's clone, where a root launcher
# refuses to run a service in the directory it was started in. A test that
# starts a root launcher must start it in a directory of root's (a scratch
# directory) or give it a work directory, or it fails here. Configured as
# another user, it is the build tree as before.
set(LAUNCHER_TEST_WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
execute_process(COMMAND id -u OUTPUT_VARIABLE LAUNCHER_CONFIGURING_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(LAUNCHER_BUILD_TESTS AND LAUNCHER_CONFIGURING_UID STREQUAL "0")
  set(LAUNCHER_TEST_WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests/run-as-another-users-clone)
  file(MAKE_DIRECTORY ${LAUNCHER_TEST_WORKING_DIRECTORY})
  file(CHMOD ${LAUNCHER_TEST_WORKING_DIRECTORY} DIRECTORY_PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  execute_process(COMMAND chown 65534:65534 ${LAUNCHER_TEST_WORKING_DIRECTORY} RESULT_VARIABLE chown_result)
  if(NOT chown_result EQUAL 0)
    message(FATAL_ERROR "cannot give ${LAUNCHER_TEST_WORKING_DIRECTORY} to the user 65534")
  endif()
endif()

# launcher_add_gtest(NAME name SOURCES ... [LIBS ...] [LABELS ...] [INCLUDES ...]
#                    [DEFINITIONS ...] [ENV ...] [TIMEOUT seconds])
# Builds a GoogleTest program and registers each test case as its own CTest
# test, so every case runs in a fresh process (a JVM can be created only once
# per process). Every test program links the shared test support library
# (tests/support).
function(launcher_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;INCLUDES;DEFINITIONS;ENV" ${ARGN})
  if(NOT LAUNCHER_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(T_INCLUDES)
    target_include_directories(${T_NAME} PRIVATE ${T_INCLUDES})
  endif()
  if(T_DEFINITIONS)
    target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINITIONS})
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LAUNCHER_TEST_OUTPUT_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
  if(T_ENV)
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${LAUNCHER_TEST_WORKING_DIRECTORY}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
  # gtest_discover_tests flattens list-valued properties, so a test with
  # several labels (or several environment variables) would keep only the
  # first, and the properties after the list would be misread. Set them all
  # again on the discovered tests, after their own include.
  list(LENGTH T_LABELS label_count)
  list(LENGTH T_ENV env_count)
  if(label_count GREATER 1 OR env_count GREATER 1)
    set(fix ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_list_properties.cmake)
    set(content "if(${T_NAME}_TESTS)\n")
    string(APPEND content "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS [==[${T_LABELS}]==] TIMEOUT ${T_TIMEOUT})\n")
    if(T_ENV)
      string(APPEND content "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ENVIRONMENT [==[${T_ENV}]==])\n")
    endif()
    string(APPEND content "endif()\n")
    file(WRITE ${fix} "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${fix})
  endif()
endfunction()

# launcher_add_fuzzer(NAME name SOURCES ... [LIBS ...] [SECONDS n] [CORPUS dir])
# Builds a libFuzzer target (only with LAUNCHER_FUZZ) and registers a short run.
function(launcher_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SECONDS;CORPUS" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT LAUNCHER_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(F_INCLUDES)
    target_include_directories(${F_NAME} PRIVATE ${F_INCLUDES})
  endif()
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LAUNCHER_TEST_OUTPUT_DIR})
  set(args -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048)
  if(F_CORPUS)
    set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME})
    add_test(NAME ${F_NAME}
      COMMAND sh -c "mkdir -p '${work}' && exec \"$0\" \"$@\" '${work}' '${F_CORPUS}'" $<TARGET_FILE:${F_NAME}> ${args})
  else()
    add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${args})
  endif()
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
