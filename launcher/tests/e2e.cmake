# End-to-end tests of the launcher program with the real JDK 17 and small
# Java service classes.
if(LAUNCHER_BUILD_TESTS)
  file(GLOB E2E_JAVA_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/e2e/java/e2e/*.java)
  set(E2E_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures/e2e)
  launcher_add_java_jar(TARGET e2e_service_jar
    OUTPUT ${E2E_FIXTURE_DIR}/lib/e2e-service.jar
    SOURCES ${E2E_JAVA_SOURCES})
  # Another user's class of the same name as the service, planted where a
  # root launcher might look for it.
  launcher_add_java_jar(TARGET e2e_planted_jar
    OUTPUT ${E2E_FIXTURE_DIR}/planted/planted.jar
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/e2e/planted/e2e/Service.java)
  # And another user's libjvm.so, for a root launcher given a relative Java
  # home or JVM library.
  add_library(e2e_planted_libjvm SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/e2e/planted/plantedjvm.c)
  target_link_libraries(e2e_planted_libjvm PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(e2e_planted_libjvm PROPERTIES OUTPUT_NAME jvm LIBRARY_OUTPUT_DIRECTORY ${E2E_FIXTURE_DIR}/planted)

  if(TARGET launcher AND TARGET inventory)
    launcher_add_gtest(NAME launcher_e2e_tests
      SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/LauncherE2eTest.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/LauncherFilesE2eTest.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/PidFileRaceE2eTest.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/MadeDirectoryRaceE2eTest.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/LogPlaceRaceE2eTest.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/EarlyStopE2eTest.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/OtherUsersPathsE2eTest.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/RootEntersE2eTest.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/RootTrustE2eTest.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/ServiceIniE2eTest.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/StartDirectoryE2eTest.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/E2eSupport.cpp
      DEFINITIONS LAUNCHER_BIN="$<TARGET_FILE:launcher>"
                  INVENTORY_LIB="$<TARGET_FILE:inventory>"
                  E2E_SERVICE_JAR="${E2E_FIXTURE_DIR}/lib/e2e-service.jar"
                  E2E_PLANTED_JAR="${E2E_FIXTURE_DIR}/planted/planted.jar"
                  E2E_PLANTED_LIBJVM="$<TARGET_FILE:e2e_planted_libjvm>"
                  TEST_JDK_HOME="${LAUNCHER_JDK_HOME}"
                  LAUNCHER_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/src"
                  STOP_TARGET_PROGRAM="$<TARGET_FILE:stop_target>"
      LABELS e2e jvm
      TIMEOUT 300)
    if(TARGET launcher_e2e_tests)
      add_dependencies(launcher_e2e_tests launcher inventory e2e_service_jar e2e_planted_jar e2e_planted_libjvm
                      stop_target)
    endif()
  endif()
endif()
