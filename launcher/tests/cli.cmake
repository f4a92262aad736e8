# Command line: the generic parser, the launcher's command line, the program's
# command-line behaviour seen from outside, and a fuzz target for the parser.
set(CLI_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/cli)

launcher_add_gtest(NAME cli_unit_tests
  SOURCES ${CLI_TEST_DIR}/CliParserTest.cpp ${CLI_TEST_DIR}/LauncherCliArgsTest.cpp
  LIBS launcher_cli
  INCLUDES ${CLI_TEST_DIR}
  LABELS unit
  ENV LC_ALL=C)

if(LAUNCHER_BUILD_TESTS AND TARGET launcher)
  launcher_add_gtest(NAME cli_e2e_tests
    SOURCES ${CLI_TEST_DIR}/LauncherCommandLineE2eTest.cpp
    LIBS common
    INCLUDES ${CLI_TEST_DIR}
    DEFINITIONS "LAUNCHER_PROGRAM=\"$<TARGET_FILE:launcher>\""
    LABELS e2e
    ENV LC_ALL=C)
  add_dependencies(cli_e2e_tests launcher)
endif()

launcher_add_fuzzer(NAME cli_parser_fuzzer
  SOURCES ${CLI_TEST_DIR}/CliParserFuzzer.cpp
  LIBS launcher_cli
  CORPUS ${CLI_TEST_DIR}/fuzz-corpus
  SECONDS 25)
