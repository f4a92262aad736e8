# Java discovery: the inventory library, its adapter, the Java finder and the
# JVM library resolver.
set(DISCOVERY_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/discovery)
set(DISCOVERY_TEST_DEFINITIONS
  TEST_JDK_HOME="${LAUNCHER_JDK_HOME}"
  TEST_LIBJVM="${LAUNCHER_TEST_LIBJVM}")

launcher_add_gtest(NAME inventory_library_test
  SOURCES ${DISCOVERY_TEST_DIR}/InventoryLibraryTest.cpp
  LIBS ${CMAKE_DL_LIBS}
  INCLUDES ${DISCOVERY_TEST_DIR}
  DEFINITIONS ${DISCOVERY_TEST_DEFINITIONS} INVENTORY_LIBRARY="$<TARGET_FILE:inventory>"
  LABELS unit)

launcher_add_gtest(NAME inventory_release_test
  SOURCES ${DISCOVERY_TEST_DIR}/ReleaseInfoTest.cpp
  LIBS inventory_release
  LABELS unit)

launcher_add_fuzzer(NAME inventory_release_fuzzer
  SOURCES ${DISCOVERY_TEST_DIR}/release_info_fuzzer.c
  LIBS inventory_release
  SECONDS 20
  CORPUS ${DISCOVERY_TEST_DIR}/corpus/release)

if(LAUNCHER_BUILD_TESTS)
  set(DISCOVERY_LIBRARY_DEFINITIONS
    INVENTORY_LIBRARY="$<TARGET_FILE:inventory>"
    INVENTORY_COUNTING="$<TARGET_FILE:inventory_counting>"
    INVENTORY_KEEP_ROOT_ERRORS="$<TARGET_FILE:inventory_keep_root_errors>"
    INVENTORY_FAILING_ISOLATE="$<TARGET_FILE:inventory_failing_isolate>"
    INVENTORY_NO_CREATE_ISOLATE="$<TARGET_FILE:inventory_no_create_isolate>"
    INVENTORY_NO_TEAR_DOWN_ISOLATE="$<TARGET_FILE:inventory_no_tear_down_isolate>"
    INVENTORY_NO_FIND_JAVA_COMPONENT="$<TARGET_FILE:inventory_no_find_java_component>"
    INVENTORY_NO_GET_LAST_ERROR="$<TARGET_FILE:inventory_no_get_last_error>")
endif()

launcher_add_gtest(NAME discovery_test
  SOURCES
    ${DISCOVERY_TEST_DIR}/GraalAdapterTest.cpp
    ${DISCOVERY_TEST_DIR}/JavaFinderTest.cpp
    ${DISCOVERY_TEST_DIR}/ReleaseFileJavaCheckerTest.cpp
    ${DISCOVERY_TEST_DIR}/JavaLibResolverTest.cpp
    ${DISCOVERY_TEST_DIR}/RelativeJavaPathTest.cpp
  LIBS launcher_discovery ${CMAKE_DL_LIBS}
  INCLUDES ${DISCOVERY_TEST_DIR}
  DEFINITIONS ${DISCOVERY_TEST_DEFINITIONS} ${DISCOVERY_LIBRARY_DEFINITIONS}
  ENV LC_ALL=C
  LABELS unit)

launcher_add_fuzzer(NAME release_checker_fuzzer
  SOURCES ${DISCOVERY_TEST_DIR}/release_checker_fuzzer.cpp
  LIBS launcher_discovery
  SECONDS 20
  CORPUS ${DISCOVERY_TEST_DIR}/corpus/release)
