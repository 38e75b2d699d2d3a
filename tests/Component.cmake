# Tests of the component's own classes (the top folder of src/): one test
# executable per *Test.cpp file here.
file(GLOB KV_COMPONENT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
foreach(src ${KV_COMPONENT_TESTS})
  get_filename_component(name ${src} NAME_WE)
  kv_add_gtest(${name} SOURCES ${src} LIBS kv_component kv_vips)
endforeach()
# The Windows Media extractor's test makes its WMA files with TagLib.
if(TARGET KVThumbnailExtractorASFTest AND TARGET kv_test_asf_fixture)
  target_link_libraries(KVThumbnailExtractorASFTest PRIVATE kv_test_asf_fixture)
endif()
