# The installed directory: "cmake --install" into a scratch prefix, then the
# installed programs and the sample's systemd unit are checked there, and
# installs under umask 000, 027 and 077 are checked for what other users can
# run and change; the installed unit also runs the sample under a real
# systemd, in a container.
# The README's quick start runs the sample from a clone of another user.
if(LAUNCHER_BUILD_TESTS AND TARGET launcher AND TARGET inventory)
  set(INSTALL_TEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install/install-test.sh)
  add_test(NAME install_layout_and_sample_run
    COMMAND bash ${INSTALL_TEST_SCRIPT} layout ${CMAKE_BINARY_DIR} ${LAUNCHER_JDK_HOME}
    WORKING_DIRECTORY ${LAUNCHER_TEST_WORKING_DIRECTORY})
  set_tests_properties(install_layout_and_sample_run PROPERTIES LABELS "e2e;jvm" TIMEOUT 180)
  add_test(NAME install_sample_systemd_unit_verifies
    COMMAND bash ${INSTALL_TEST_SCRIPT} unit ${CMAKE_BINARY_DIR} ${LAUNCHER_JDK_HOME}
    WORKING_DIRECTORY ${LAUNCHER_TEST_WORKING_DIRECTORY})
  set_tests_properties(install_sample_systemd_unit_verifies PROPERTIES LABELS e2e TIMEOUT 120)
  add_test(NAME install_under_any_umask_runnable_by_all_writable_by_none
    COMMAND bash ${INSTALL_TEST_SCRIPT} umask ${CMAKE_BINARY_DIR} ${LAUNCHER_JDK_HOME}
    WORKING_DIRECTORY ${LAUNCHER_TEST_WORKING_DIRECTORY})
  set_tests_properties(install_under_any_umask_runnable_by_all_writable_by_none PROPERTIES
    LABELS "e2e;jvm" TIMEOUT 180)
  add_test(NAME install_sample_unit_runs_under_systemd
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install/systemd-test.sh ${CMAKE_BINARY_DIR} ${LAUNCHER_JDK_HOME}
    WORKING_DIRECTORY ${LAUNCHER_TEST_WORKING_DIRECTORY})
  set_tests_properties(install_sample_unit_runs_under_systemd PROPERTIES LABELS "e2e;jvm;systemd" TIMEOUT 600)
  add_test(NAME quick_start_sample_from_another_users_clone
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install/quick-start-test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
            ${LAUNCHER_JDK_HOME}
    WORKING_DIRECTORY ${LAUNCHER_TEST_WORKING_DIRECTORY})
  set_tests_properties(quick_start_sample_from_another_users_clone PROPERTIES LABELS "e2e;jvm" TIMEOUT 180)
endif()
