# launcher.yml reader, launcher configuration, service ini file and the
# merged launcher parameters.
set(CONFIG_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/config)

launcher_add_gtest(NAME config_tests
  SOURCES
    ${CONFIG_TEST_DIR}/YamlParserTest.cpp
    ${CONFIG_TEST_DIR}/LauncherConfigTest.cpp
    ${CONFIG_TEST_DIR}/ServiceInstanceParametersTest.cpp
    ${CONFIG_TEST_DIR}/LauncherParametersTest.cpp
  LIBS launcher_config launcher_cli launcher_discovery
  INCLUDES ${CONFIG_TEST_DIR}
  LABELS unit
  ENV LC_ALL=C LANG=C)

if(LAUNCHER_BUILD_TESTS)
  # The service ini file under the real system directory, read inside a
  # private mount namespace with a scratch directory bound over /etc/default.
  add_test(NAME config_ini_private_etc_default
    COMMAND unshare -m sh -c "scratch=$(mktemp -d) && mount --bind \"$scratch\" /etc/default && CONFIG_TEST_PRIVATE_ETC_DEFAULT=1 \"$0\" --gtest_filter=ServiceIniSystemDirectory.*; rc=$?; rm -rf \"$scratch\"; exit $rc"
      $<TARGET_FILE:config_tests>
    WORKING_DIRECTORY ${LAUNCHER_TEST_WORKING_DIRECTORY})
  set_tests_properties(config_ini_private_etc_default PROPERTIES LABELS unit ENVIRONMENT "LC_ALL=C;LANG=C" TIMEOUT 60)
endif()

if(LAUNCHER_BUILD_TESTS AND TARGET launcher)
  # The configuration stage of the real program, run from a private copy with
  # its own launcher.yml beside it.
  launcher_add_gtest(NAME config_e2e_tests
    SOURCES ${CONFIG_TEST_DIR}/ConfigE2eTest.cpp
    LIBS common
    INCLUDES ${CONFIG_TEST_DIR}
    DEFINITIONS "LAUNCHER_PROGRAM=\"$<TARGET_FILE:launcher>\""
    LABELS e2e
    ENV LC_ALL=C LANG=C)
  add_dependencies(config_e2e_tests launcher)
endif()

launcher_add_fuzzer(NAME fuzz_launcher_yml
  SOURCES ${CONFIG_TEST_DIR}/fuzz/YamlFuzzer.cpp
  LIBS launcher_config
  SECONDS 25)

launcher_add_fuzzer(NAME fuzz_service_ini
  SOURCES ${CONFIG_TEST_DIR}/fuzz/IniFuzzer.cpp
  LIBS launcher_config
  SECONDS 20)

launcher_add_fuzzer(NAME fuzz_jvm_opts
  SOURCES ${CONFIG_TEST_DIR}/fuzz/JvmOptsFuzzer.cpp
  LIBS launcher_config
  SECONDS 20
  CORPUS ${CONFIG_TEST_DIR}/fuzz/jvm-opts-corpus)
