# JVM hosting: JNI wrappers, method variants, method caller, JVM manager.
#
# Fixtures (under <build>/tests/fixtures/jvm/):
#   jvm-fixtures.jar   Java classes of package fixture.jvm (services with one-
#                      and two-argument start, stop, stopFast, throwing and
#                      blocking services, System.exit, a bad static initializer)
#   classes/           fixture/jvm/BadFormatService.class, not a class file
#   fake/libjvm.so     a stand-in libjvm for results a real runtime does not give
#   nocreate/libjvm.so a library without JNI_CreateJavaVM
if(NOT LAUNCHER_BUILD_TESTS OR NOT TARGET launcher_jvm)
  return()
endif()

set(JVM_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/jvm)
set(JVM_FIXTURE_SRC ${CMAKE_CURRENT_LIST_DIR}/fixtures/jvm)
set(JVM_FIXTURE_OUT ${CMAKE_BINARY_DIR}/tests/fixtures/jvm)

file(GLOB JVM_FIXTURE_JAVA CONFIGURE_DEPENDS ${JVM_FIXTURE_SRC}/java/fixture/jvm/*.java)
launcher_add_java_jar(TARGET jvm_fixture_jar
  OUTPUT ${JVM_FIXTURE_OUT}/jvm-fixtures.jar
  SOURCES ${JVM_FIXTURE_JAVA})
file(WRITE ${JVM_FIXTURE_OUT}/classes/fixture/jvm/BadFormatService.class "this is not a Java class file\n")
set(JVM_FIXTURE_CLASSPATH ${JVM_FIXTURE_OUT}/jvm-fixtures.jar:${JVM_FIXTURE_OUT}/classes)

add_library(jvm_fake_libjvm SHARED ${JVM_FIXTURE_SRC}/fakejvm/fakejvm.c)
target_include_directories(jvm_fake_libjvm PRIVATE ${LAUNCHER_JNI_INCLUDE_DIRS})
target_link_libraries(jvm_fake_libjvm PRIVATE Threads::Threads)
set_target_properties(jvm_fake_libjvm PROPERTIES OUTPUT_NAME jvm LIBRARY_OUTPUT_DIRECTORY ${JVM_FIXTURE_OUT}/fake)

add_library(jvm_nocreate_libjvm SHARED ${JVM_FIXTURE_SRC}/fakejvm/nocreate.c)
set_target_properties(jvm_nocreate_libjvm PROPERTIES OUTPUT_NAME jvm LIBRARY_OUTPUT_DIRECTORY ${JVM_FIXTURE_OUT}/nocreate)

set(JVM_TEST_SUPPORT ${JVM_TEST_DIR}/JvmTestSupport.cpp)
set(JVM_ASAN_ENV "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0")

# No JVM: text conversions, version parsing, result texts, option masking.
launcher_add_gtest(NAME jvm_unit_test
  SOURCES ${JVM_TEST_DIR}/JvmUnitTest.cpp ${JVM_TEST_SUPPORT}
  LIBS launcher_jvm
  INCLUDES ${JVM_TEST_DIR}
  LABELS unit)

# The stand-in libjvm: creation results, version paths, the call threads.
launcher_add_gtest(NAME jvm_fake_test
  SOURCES ${JVM_TEST_DIR}/JvmFakeTest.cpp ${JVM_TEST_SUPPORT}
  LIBS launcher_jvm ${CMAKE_DL_LIBS}
  INCLUDES ${JVM_TEST_DIR}
  DEFINITIONS FAKE_LIBJVM="$<TARGET_FILE:jvm_fake_libjvm>" NOCREATE_LIBJVM="$<TARGET_FILE:jvm_nocreate_libjvm>"
  LABELS jvm unit tsan)
add_dependencies(jvm_fake_test jvm_fake_libjvm jvm_nocreate_libjvm)

# The real JDK 17: every test case creates its JVM in its own process.
launcher_add_gtest(NAME jvm_real_test
  SOURCES ${JVM_TEST_DIR}/JvmRealTest.cpp ${JVM_TEST_SUPPORT}
  LIBS launcher_jvm ${CMAKE_DL_LIBS}
  INCLUDES ${JVM_TEST_DIR}
  DEFINITIONS TEST_LIBJVM="${LAUNCHER_TEST_LIBJVM}" JVM_FIXTURE_CLASSPATH="${JVM_FIXTURE_CLASSPATH}"
  ENV ${JVM_ASAN_ENV}
  LABELS jvm unit)
add_dependencies(jvm_real_test jvm_fixture_jar)
