# Tests of the installer core: conversions, OS utilities, catalogue, Java
# resolution (fake Java homes built by the tests) and the JVM runner (real
# JDK 17 and a stand-in libjvm.so).
if(LAUNCHER_BUILD_TESTS AND TARGET installer_core)
  set(INSTALLER_CORE_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/core)
  set(INSTALLER_FIXTURE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures)
  set(INSTALLER_FIXTURE_OUT ${LAUNCHER_TEST_OUTPUT_DIR}/installer-fixtures)

  # Stand-in libjvm.so for creation errors, and a library without JNI_CreateJavaVM.
  add_library(installer_fake_libjvm SHARED ${INSTALLER_FIXTURE_DIR}/fake_libjvm.c)
  target_include_directories(installer_fake_libjvm PRIVATE ${LAUNCHER_JNI_INCLUDE_DIRS})
  add_library(installer_no_create_fn SHARED ${INSTALLER_FIXTURE_DIR}/no_create_fn.c)
  set_target_properties(installer_fake_libjvm installer_no_create_fn PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${INSTALLER_FIXTURE_OUT})

  file(GLOB INSTALLER_TEST_JAVA CONFIGURE_DEPENDS ${INSTALLER_FIXTURE_DIR}/java/installertest/*.java)
  set(INSTALLER_TEST_JAR ${INSTALLER_FIXTURE_OUT}/installer-test-classes.jar)
  launcher_add_java_jar(TARGET installer_test_classes OUTPUT ${INSTALLER_TEST_JAR} SOURCES ${INSTALLER_TEST_JAVA})

  set(INSTALLER_TEST_DEFINITIONS
    INSTALLER_TEST_JDK_HOME="${LAUNCHER_JDK_HOME}"
    INSTALLER_TEST_JAR="${INSTALLER_TEST_JAR}"
    INSTALLER_TEST_FAKE_LIBJVM="$<TARGET_FILE:installer_fake_libjvm>"
    INSTALLER_TEST_NO_CREATE_FN="$<TARGET_FILE:installer_no_create_fn>")

  launcher_add_gtest(NAME installer_core_unit_tests
    SOURCES
      ${INSTALLER_CORE_TEST_DIR}/WindowUtilsStub.cpp
      ${INSTALLER_CORE_TEST_DIR}/TestSupport.cpp
      ${INSTALLER_CORE_TEST_DIR}/StringUtilsTest.cpp
      ${INSTALLER_CORE_TEST_DIR}/FileUtilsTest.cpp
      ${INSTALLER_CORE_TEST_DIR}/SafeOpenTest.cpp
      ${INSTALLER_CORE_TEST_DIR}/ProcessUtilsTest.cpp
      ${INSTALLER_CORE_TEST_DIR}/ConsoleTest.cpp
      ${INSTALLER_CORE_TEST_DIR}/LocalizationTest.cpp
      ${INSTALLER_CORE_TEST_DIR}/JavaVersionTest.cpp
      ${INSTALLER_CORE_TEST_DIR}/JavaResolverTest.cpp
    LIBS installer_core
    INCLUDES ${INSTALLER_CORE_TEST_DIR}
    DEFINITIONS ${INSTALLER_TEST_DEFINITIONS}
    LABELS unit)

  # The catalogue's process-wide state: each case needs a fresh process.
  launcher_add_gtest(NAME installer_core_catalogue_tests
    SOURCES
      ${INSTALLER_CORE_TEST_DIR}/WindowUtilsStub.cpp
      ${INSTALLER_CORE_TEST_DIR}/CatalogueProcessTest.cpp
    LIBS installer_core
    LABELS unit)

  # A JVM can be created once per process; every case runs in its own.
  launcher_add_gtest(NAME installer_core_jvm_tests
    SOURCES
      ${INSTALLER_CORE_TEST_DIR}/WindowUtilsStub.cpp
      ${INSTALLER_CORE_TEST_DIR}/TestSupport.cpp
      ${INSTALLER_CORE_TEST_DIR}/JvmRunnerTest.cpp
    LIBS installer_core
    INCLUDES ${INSTALLER_CORE_TEST_DIR}
    DEFINITIONS ${INSTALLER_TEST_DEFINITIONS}
    ENV ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0
    LABELS jvm unit)
  add_dependencies(installer_core_jvm_tests installer_fake_libjvm installer_no_create_fn installer_test_classes)
  add_dependencies(installer_core_unit_tests installer_fake_libjvm)
endif()

if(TARGET installer_core)
  launcher_add_fuzzer(NAME installer_version_text_fuzzer
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/core/WindowUtilsStub.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/core/fuzz/VersionTextFuzzer.cpp
    LIBS installer_core
    SECONDS 20)
  # The launcher's resolver fuzz target, built against the installers' own
  # revision of the resolver (needs root to give links another owner).
  launcher_add_fuzzer(NAME installer_resolve_path_fuzzer
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/core/WindowUtilsStub.cpp
      ${CMAKE_SOURCE_DIR}/common/tests/ResolvePathFuzzer.cpp
    LIBS installer_core
    SECONDS 20)
  if(TARGET installer_resolve_path_fuzzer)
    target_compile_definitions(installer_resolve_path_fuzzer PRIVATE INSTALLER_RESOLVER=1)
  endif()
endif()
