# Black-box tests of zvk-installer-cli (label e2e) and zvk-installer (label
# gui, each case under its own xvfb-run). Fixtures: the stub Java installer
# jar (both main classes), a jar that provides the JavaFX probe class, a
# graphical installer stand-in built on Debian's real JavaFX, a spy
# library preloaded into the graphical program to record its dialog texts, and
# a small X client that closes a window the way a window manager does.
if(NOT LAUNCHER_BUILD_TESTS OR NOT TARGET zvk-installer OR NOT TARGET zvk-installer-cli)
  return()
endif()

set(INSTALLER_TEST_SRC ${CMAKE_CURRENT_SOURCE_DIR}/tests/programs)
set(INSTALLER_FIXTURE_DIR ${CMAKE_CURRENT_BINARY_DIR}/fixtures)

set(INSTALLER_STUB_JAR ${INSTALLER_FIXTURE_DIR}/stub-installer.jar)
launcher_add_java_jar(TARGET installer_stub_jar OUTPUT ${INSTALLER_STUB_JAR}
  SOURCES ${INSTALLER_TEST_SRC}/java/com/_tessaly/installer/stub/StubInstaller.java
          ${INSTALLER_TEST_SRC}/java/com/_tessaly/installer/ui/fx/app/InstallerFxApp.java
          ${INSTALLER_TEST_SRC}/java/com/_tessaly/installer/cli/app/InstallerCliApp.java)

# Another user's class of the console installer's name, which the tests
# unpack into a directory the program is started from.
set(INSTALLER_INTRUDER_JAR ${INSTALLER_FIXTURE_DIR}/intruder.jar)
launcher_add_java_jar(TARGET installer_intruder_jar OUTPUT ${INSTALLER_INTRUDER_JAR}
  SOURCES ${INSTALLER_TEST_SRC}/intruder/com/_tessaly/installer/cli/app/InstallerCliApp.java)

set(INSTALLER_FAKE_FX_JAR ${INSTALLER_FIXTURE_DIR}/fake-javafx.jar)
launcher_add_java_jar(TARGET installer_fake_fx_jar OUTPUT ${INSTALLER_FAKE_FX_JAR}
  SOURCES ${INSTALLER_TEST_SRC}/javafx/javafx/application/Application.java)

add_library(installer_dialog_spy SHARED ${INSTALLER_TEST_SRC}/dialog_spy.c)
target_link_libraries(installer_dialog_spy PRIVATE PkgConfig::INSTALLER_GTK ${CMAKE_DL_LIBS})
set_target_properties(installer_dialog_spy PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${INSTALLER_FIXTURE_DIR})

# Runs on a Wayland desktop use Debian's JavaFX (libopenjfx-java and
# libopenjfx-jni) and a headless Wayland compositor (weston), all installed by
# scripts/install-deps.sh. Without them those cases fail, naming what is
# missing, rather than being skipped.
find_file(INSTALLER_OPENJFX_BASE_JAR javafx-base.jar PATHS /usr/share/java NO_DEFAULT_PATH)
find_file(INSTALLER_OPENJFX_GRAPHICS_JAR javafx-graphics.jar PATHS /usr/share/java NO_DEFAULT_PATH)
find_path(INSTALLER_OPENJFX_JNI_DIR libglassgtk3.so
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/jni /usr/lib/jni NO_DEFAULT_PATH)
find_program(INSTALLER_WESTON weston)
set(INSTALLER_REAL_FX_JAR ${INSTALLER_FIXTURE_DIR}/real-fx/fx-installer.jar)
if(INSTALLER_OPENJFX_BASE_JAR AND INSTALLER_OPENJFX_GRAPHICS_JAR)
  set(INSTALLER_OPENJFX_JARS ${INSTALLER_OPENJFX_BASE_JAR}:${INSTALLER_OPENJFX_GRAPHICS_JAR})
  launcher_add_java_jar(TARGET installer_real_fx_jar OUTPUT ${INSTALLER_REAL_FX_JAR} RELEASE 11
    CLASSPATH ${INSTALLER_OPENJFX_JARS}
    SOURCES ${INSTALLER_TEST_SRC}/realfx/com/_tessaly/installer/ui/fx/app/InstallerFxApp.java)
else()
  set(INSTALLER_OPENJFX_JARS "")
  message(WARNING "Debian's JavaFX jars (libopenjfx-java) not found: the installer's JavaFX runs will fail")
endif()
if(NOT INSTALLER_OPENJFX_JNI_DIR OR NOT INSTALLER_WESTON)
  message(WARNING "libopenjfx-jni or weston not found: the installer's Wayland runs will fail")
endif()

pkg_check_modules(INSTALLER_X11 REQUIRED IMPORTED_TARGET x11)
add_executable(installer_close_window ${INSTALLER_TEST_SRC}/close_window.c)
target_link_libraries(installer_close_window PRIVATE PkgConfig::INSTALLER_X11)
set_target_properties(installer_close_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${INSTALLER_FIXTURE_DIR})

set(INSTALLER_TEST_DEFINITIONS
  INSTALLER_CLI_PROGRAM="$<TARGET_FILE:zvk-installer-cli>"
  INSTALLER_GUI_PROGRAM="$<TARGET_FILE:zvk-installer>"
  INSTALLER_STUB_JAR="${INSTALLER_STUB_JAR}"
  INSTALLER_INTRUDER_JAR="${INSTALLER_INTRUDER_JAR}"
  INSTALLER_JAR_TOOL="${LAUNCHER_JAR}"
  INSTALLER_FAKE_FX_JAR="${INSTALLER_FAKE_FX_JAR}"
  INSTALLER_DIALOG_SPY="$<TARGET_FILE:installer_dialog_spy>"
  INSTALLER_CLOSE_WINDOW="$<TARGET_FILE:installer_close_window>"
  INSTALLER_REAL_FX_JAR="${INSTALLER_REAL_FX_JAR}"
  INSTALLER_OPENJFX_JARS="${INSTALLER_OPENJFX_JARS}"
  INSTALLER_OPENJFX_JNI_DIR="${INSTALLER_OPENJFX_JNI_DIR}"
  INSTALLER_WESTON="${INSTALLER_WESTON}"
  INSTALLER_TEST_JDK_HOME="${LAUNCHER_JDK_HOME}"
  INSTALLER_TEST_LIBJVM="${LAUNCHER_TEST_LIBJVM}"
  INSTALLER_TEST_ARTIFACTS="${LAUNCHER_TEST_OUTPUT_DIR}/artifacts")

launcher_add_gtest(NAME installer_cli_program_test
  SOURCES ${INSTALLER_TEST_SRC}/CliInstallerTest.cpp ${INSTALLER_TEST_SRC}/ProgramRun.cpp
  DEFINITIONS ${INSTALLER_TEST_DEFINITIONS}
  LABELS e2e
  TIMEOUT 180)
add_dependencies(installer_cli_program_test zvk-installer-cli installer_stub_jar installer_intruder_jar)

# The GUI cases are listed here rather than discovered: each runs in its own
# xvfb-run, one at a time (xvfb-run -a picks a display number without a lock).
add_executable(installer_gui_program_test ${INSTALLER_TEST_SRC}/GuiInstallerTest.cpp ${INSTALLER_TEST_SRC}/ProgramRun.cpp)
target_link_libraries(installer_gui_program_test PRIVATE test_support GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(installer_gui_program_test PRIVATE ${INSTALLER_TEST_DEFINITIONS})
set_target_properties(installer_gui_program_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LAUNCHER_TEST_OUTPUT_DIR})
add_dependencies(installer_gui_program_test zvk-installer installer_stub_jar installer_fake_fx_jar installer_dialog_spy
  installer_close_window)
if(TARGET installer_real_fx_jar)
  add_dependencies(installer_gui_program_test installer_real_fx_jar)
endif()
foreach(case
    GuiInstaller.NoDisplayGivesTwoWithoutTouchingJava
    Cases/GuiInstallerJavaFxMissing.ShowsTheErrorDialogThenExitsWithFour/english
    Cases/GuiInstallerJavaFxMissing.ShowsTheErrorDialogThenExitsWithFour/russian
    Cases/GuiInstallerJavaFxMissing.ShowsTheErrorDialogThenExitsWithFour/english_wayland
    GuiInstaller.JavaFxOnTheClassPathPassesTheProbe
    GuiInstaller.VersionWarningDialogThenTheRunGoesOn
    Cases/GuiInstallerDisplayLost.EndsWithTheCodeOfTheReport/whileShown
    Cases/GuiInstallerDisplayLost.EndsWithTheCodeOfTheReport/beforeShown
    Cases/GuiInstallerDisplayLost.EndsWithTheCodeOfTheReport/whileWarningShown
    GuiInstallerOnWayland.RealJavaFxRunsOnTheXDisplay
    GuiInstallerOnWayland.WithoutAnXDisplayGivesTwoWithoutTouchingJava)
  add_test(NAME installer_gui_program_test.${case}
    COMMAND xvfb-run -a -s "-screen 0 1024x768x24" $<TARGET_FILE:installer_gui_program_test> --gtest_filter=${case})
  set_tests_properties(installer_gui_program_test.${case} PROPERTIES
    LABELS gui TIMEOUT 180 RESOURCE_LOCK installer_xvfb)
endforeach()

# The main flow's text handling, linked as in the console build.
launcher_add_gtest(NAME installer_flow_test
  SOURCES ${INSTALLER_TEST_SRC}/InstallerFlowTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/InstallerFlow.cpp ${CMAKE_CURRENT_SOURCE_DIR}/PosixWindowUtils.cpp
  LIBS installer_core
  DEFINITIONS INSTALLER_GUI=0
  LABELS unit)
