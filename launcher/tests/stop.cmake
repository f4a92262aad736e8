# Stop protocol: PID file, stop-request listener, stop-request client.
if(LAUNCHER_BUILD_TESTS AND TARGET launcher_stop)
  set(STOP_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/stop)

  # Stand-in for another launcher: ignores the stop signals on request and
  # carries "--pidfile PATH" in its arguments.
  add_executable(stop_target ${STOP_TEST_DIR}/stop_target.c)
  set_target_properties(stop_target PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LAUNCHER_TEST_OUTPUT_DIR})

  # Runs one stop request as the stop mode does (for runs under another user).
  add_executable(stop_client_driver ${STOP_TEST_DIR}/stop_client_driver.cpp)
  target_link_libraries(stop_client_driver PRIVATE launcher_stop)
  set_target_properties(stop_client_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LAUNCHER_TEST_OUTPUT_DIR})

  add_library(stop_test_support STATIC ${STOP_TEST_DIR}/StopTestSupport.cpp)
  target_link_libraries(stop_test_support PUBLIC launcher_stop test_support)
  target_include_directories(stop_test_support PUBLIC ${STOP_TEST_DIR})
  target_compile_definitions(stop_test_support PRIVATE STOP_TARGET_PROGRAM="$<TARGET_FILE:stop_target>")
  add_dependencies(stop_test_support stop_target stop_client_driver)

  # English messages whatever the machine's locale.
  set(STOP_TEST_ENV LANG=C LC_ALL=C)

  launcher_add_gtest(NAME stop_pidfile_test
    SOURCES ${STOP_TEST_DIR}/PidFileTest.cpp
    LIBS stop_test_support
    LABELS unit
    ENV ${STOP_TEST_ENV})

  launcher_add_gtest(NAME stop_client_test
    SOURCES ${STOP_TEST_DIR}/StopRequestClientTest.cpp ${STOP_TEST_DIR}/LinuxStopRequestClientTest.cpp
    LIBS stop_test_support
    LABELS unit
    DEFINITIONS STOP_CLIENT_DRIVER="$<TARGET_FILE:stop_client_driver>"
    ENV ${STOP_TEST_ENV})

  # The launcher program's stop mode and start check, black-box.
  if(TARGET launcher)
    launcher_add_gtest(NAME stop_mode_e2e_test
      SOURCES ${STOP_TEST_DIR}/StopModeE2eTest.cpp
      LIBS stop_test_support
      LABELS e2e
      DEFINITIONS LAUNCHER_PROGRAM="$<TARGET_FILE:launcher>" LAUNCHER_JDK="${LAUNCHER_JDK_HOME}"
      ENV ${STOP_TEST_ENV})
    add_dependencies(stop_mode_e2e_test launcher)
  endif()

  launcher_add_gtest(NAME stop_listener_test
    SOURCES ${STOP_TEST_DIR}/ListenerTest.cpp
    LIBS stop_test_support
    LABELS unit tsan
    ENV ${STOP_TEST_ENV})
endif()

# The PID-file readers take outside input: fuzz them (fuzz build only).
if(TARGET launcher_stop)
  launcher_add_fuzzer(NAME fuzz_pid_file
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/stop/PidFileFuzzer.cpp
    LIBS launcher_stop
    SECONDS 20)
  # The stop client's reader of another process's command line (needs root
  # for PR_SET_MM_MAP).
  launcher_add_fuzzer(NAME fuzz_stop_command_line
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/stop/CommandLineFuzzer.cpp
    LIBS launcher_stop
    SECONDS 20)
endif()
