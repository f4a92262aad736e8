# End-to-end tests of the launcher program with the real JDK 17 and small
# Java service classes.
if(LAUNCHER_BUILD_TESTS)
  file(GLOB E2E_JAVA_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/e2e/java/e2e/*.java)
  set(E2E_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures/e2e)
  launcher_add_java_jar(TARGET e2e_service_jar
    OUTPUT ${E2E_FIXTURE_DIR}/lib/e2e-service.jar
    SOURCES ${E2E_JAVA_SOURCES})
endif()
