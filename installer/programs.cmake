# zvk-installer (GTK 3 error dialog, window-system test, JavaFX probe) and
# zvk-installer-cli (console only), both from the program sources with
# INSTALLER_GUI set to 1 or 0.
if(NOT TARGET installer_core)
  return()
endif()

add_executable(zvk-installer-cli ${INSTALLER_PROGRAM_SOURCES})
target_compile_definitions(zvk-installer-cli PRIVATE INSTALLER_GUI=0)
target_link_libraries(zvk-installer-cli PRIVATE installer_core)
# Installed in a directory of its own: it expects the Java installer's jar
# files in a lib/ directory beside it, installed empty for them.
install(TARGETS zvk-installer-cli RUNTIME DESTINATION installer)
install(DIRECTORY DESTINATION installer/lib)

# The graphical program needs GTK 3's development files. Without them only
# the console program is built, so that building and running the launcher
# needs no desktop stack; the tests need both programs.
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(INSTALLER_GTK IMPORTED_TARGET gtk+-3.0)
  # Xlib directly: the program keeps the exit code of its report when the X
  # connection is lost while the dialog shows (libgtk-3-dev brings libx11-dev).
  pkg_check_modules(INSTALLER_XLIB IMPORTED_TARGET x11)
endif()
find_program(INSTALLER_GLIB_COMPILE_RESOURCES glib-compile-resources)
if(NOT INSTALLER_GTK_FOUND OR NOT INSTALLER_XLIB_FOUND OR NOT INSTALLER_GLIB_COMPILE_RESOURCES)
  if(LAUNCHER_BUILD_TESTS)
    message(FATAL_ERROR "GTK 3 development files not found (pkg-config, libgtk-3-dev): the tests need the graphical "
                        "installer zvk-installer. Install the test packages (bash scripts/install-deps.sh --tests), "
                        "or configure with -DLAUNCHER_BUILD_TESTS=OFF to build without it.")
  endif()
  message(STATUS "zvk-installer (graphical installer) is not built: GTK 3 development files not found "
                 "(pkg-config, libgtk-3-dev); zvk-installer-cli is built")
  return()
endif()

# The window icon is drawn by a small program of ours at build time.
set(INSTALLER_RESOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/resources)
set(INSTALLER_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/resources)
file(MAKE_DIRECTORY ${INSTALLER_GENERATED_DIR})
add_executable(installer_make_icon ${INSTALLER_RESOURCE_DIR}/make_icon.cpp)
set_target_properties(installer_make_icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${INSTALLER_GENERATED_DIR})
add_custom_command(
  OUTPUT ${INSTALLER_GENERATED_DIR}/zvk-installer.ico
  COMMAND installer_make_icon ${INSTALLER_GENERATED_DIR}/zvk-installer.ico
  DEPENDS installer_make_icon
  COMMENT "Drawing the installer icon")

# Dialog definition and icon, compiled into the graphical program; the
# generated code registers the bundle at start and unregisters it at exit.
set(INSTALLER_GRESOURCE_C ${INSTALLER_GENERATED_DIR}/installer_resources.c)
add_custom_command(
  OUTPUT ${INSTALLER_GRESOURCE_C}
  COMMAND ${INSTALLER_GLIB_COMPILE_RESOURCES} --generate-source --target=${INSTALLER_GRESOURCE_C}
          --c-name installer_resources
          --sourcedir=${INSTALLER_RESOURCE_DIR} --sourcedir=${INSTALLER_GENERATED_DIR}
          ${INSTALLER_RESOURCE_DIR}/installer.gresource.xml
  DEPENDS ${INSTALLER_RESOURCE_DIR}/installer.gresource.xml ${INSTALLER_RESOURCE_DIR}/error_dialog.glade
          ${INSTALLER_GENERATED_DIR}/zvk-installer.ico
  COMMENT "Compiling the installer resource bundle")
set_source_files_properties(${INSTALLER_GRESOURCE_C} PROPERTIES GENERATED TRUE COMPILE_OPTIONS "-w")

add_executable(zvk-installer ${INSTALLER_PROGRAM_SOURCES} ${INSTALLER_GRESOURCE_C})
target_compile_definitions(zvk-installer PRIVATE INSTALLER_GUI=1)
target_link_libraries(zvk-installer PRIVATE installer_core PkgConfig::INSTALLER_GTK PkgConfig::INSTALLER_XLIB)
install(TARGETS zvk-installer RUNTIME DESTINATION installer)
