# Unit tests of the service object and the service host.
launcher_add_gtest(NAME service_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service/ServiceTest.cpp
  LIBS launcher_service launcher_cli launcher_discovery
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/config
  LABELS unit
  ENV LC_ALL=C LANG=C)

launcher_add_fuzzer(NAME class_path_mask_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service/ClassPathMaskFuzzer.cpp
  LIBS launcher_service launcher_cli launcher_discovery
  SECONDS 25
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/service/fuzz-corpus)
