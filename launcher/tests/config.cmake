# launcher.yml reader, launcher configuration, service ini file and the
# merged launcher parameters.
set(CONFIG_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/config)

launcher_add_gtest(NAME config_tests
  SOURCES
    ${CONFIG_TEST_DIR}/YamlParserTest.cpp
  LIBS launcher_core
  INCLUDES ${CONFIG_TEST_DIR}
  LABELS unit
  ENV LC_ALL=C LANG=C)

launcher_add_fuzzer(NAME fuzz_launcher_yml
  SOURCES ${CONFIG_TEST_DIR}/fuzz/YamlFuzzer.cpp
  LIBS launcher_core
  SECONDS 25)
