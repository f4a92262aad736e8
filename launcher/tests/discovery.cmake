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
