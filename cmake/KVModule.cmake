# Helpers shared by the folders' CMakeLists.

# kv_add_subdirectories(dir...): adds each folder that has a CMakeLists.txt,
# except those listed (relative to the source root) in KV_SKIP_SUBDIRECTORIES,
# which only builds of a part of the tree set.
function(kv_add_subdirectories)
  foreach(dir ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    if(rel IN_LIST KV_SKIP_SUBDIRECTORIES)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# kv_add_gtest(name SOURCES... LIBS...): one test executable, registered with CTest.
# Tests find their fixtures and scripts through KV_SOURCE_DIR and run with the
# build's bin folder as KV_BIN_DIR; their registry file and GStreamer's plugin
# registry live in the build tree, not in the user's folders.
function(kv_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # Shared test support (fixtures/...) is included from the tests folder.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KV_REGISTRY=${CMAKE_BINARY_DIR}/test-registry.reg"
      ENVIRONMENT_MODIFICATION "GST_REGISTRY=set:${CMAKE_BINARY_DIR}/test-gst-registry.bin")
endfunction()
