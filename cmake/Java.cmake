# launcher_add_java_jar(TARGET name OUTPUT jar SOURCES a.java b.java ...
#                       [CLASSPATH path] [RELEASE n])
# Compiles the Java sources with the build's JDK 17 javac and packs the
# classes into OUTPUT. The target depends on the sources.
function(launcher_add_java_jar)
  cmake_parse_arguments(J "" "TARGET;OUTPUT;CLASSPATH;RELEASE" "SOURCES" ${ARGN})
  if(NOT J_RELEASE)
    set(J_RELEASE 8)
  endif()
  set(classes ${CMAKE_CURRENT_BINARY_DIR}/${J_TARGET}.classes)
  set(cp_args)
  if(J_CLASSPATH)
    set(cp_args -cp ${J_CLASSPATH})
  endif()
  get_filename_component(out_dir ${J_OUTPUT} DIRECTORY)
  add_custom_command(
    OUTPUT ${J_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${classes} ${out_dir}
    COMMAND ${LAUNCHER_JAVAC} -nowarn -encoding UTF-8 --release ${J_RELEASE} ${cp_args} -d ${classes} ${J_SOURCES}
    COMMAND ${LAUNCHER_JAR} cf ${J_OUTPUT} -C ${classes} .
    DEPENDS ${J_SOURCES}
    COMMENT "Building ${J_OUTPUT}"
    VERBATIM)
  add_custom_target(${J_TARGET} ALL DEPENDS ${J_OUTPUT})
endfunction()
