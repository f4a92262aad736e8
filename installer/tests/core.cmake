# Tests of the installer core: conversions, OS utilities, catalogue, Java
# resolution (fake Java homes) and the JVM runner (real JDK 17 and a fake
# libjvm.so).
if(LAUNCHER_BUILD_TESTS AND TARGET installer_core)
  set(INSTALLER_CORE_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/core)
  set(INSTALLER_FIXTURE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures)

  launcher_add_gtest(NAME installer_core_unit_tests
    SOURCES
      ${INSTALLER_CORE_TEST_DIR}/WindowUtilsStub.cpp
      ${INSTALLER_CORE_TEST_DIR}/StringUtilsTest.cpp
    LIBS installer_core
    LABELS unit)
endif()
