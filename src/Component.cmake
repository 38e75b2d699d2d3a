# The component module libKVThumbnailIconsGen.so: the classes and per-source
# extractors of this folder (static library kv_component, which tests link)
# plus the module's entry points.
file(GLOB KV_COMPONENT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
list(REMOVE_ITEM KV_COMPONENT_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/KVThumbnailIconsGen.cpp)

add_library(kv_component STATIC ${KV_COMPONENT_SOURCES})
target_link_libraries(kv_component PUBLIC
  kv_logger kv_foundation kv_helper kv_appfolders kv_registry kv_system kv_gdiplus kv_shell kv_imageproc_client
  kv_dataservices kv_thumbnailgen kv_dshow_base kv_registrar kv_wmf kvcom Threads::Threads ${CMAKE_DL_LIBS})
# The thumbnail store names its cache files by the MD5 of the URI.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(kv_component PUBLIC OpenSSL::Crypto)

add_library(KVThumbnailIconsGen SHARED ${CMAKE_CURRENT_SOURCE_DIR}/KVThumbnailIconsGen.cpp)
target_link_libraries(KVThumbnailIconsGen PRIVATE kv_component)
target_link_options(KVThumbnailIconsGen PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
kv_add_version_note(KVThumbnailIconsGen)
# The shell extractor opens the shell module from the component's folder.
if(TARGET Shell32)
  add_dependencies(kv_component Shell32)
endif()
# The Windows Media extractor opens the Windows Media Format runtime from there.
if(TARGET wmvcore)
  add_dependencies(kv_component wmvcore)
endif()
# The module's resources: its registration scripts, its side-by-side
# manifest and its name in the string table.
target_link_libraries(KVThumbnailIconsGen PRIVATE kv_registrar)
kv_add_resources(KVThumbnailIconsGen
  FILES REGISTRY:101:KVThumbnailIconsGen.rgs REGISTRY:102:KVThumbnailIconStore.rgs
        REGISTRY:103:KVThumbnailIconExtractor.rgs MANIFEST:2:KVThumbnailIconsGen.manifest
  STRINGS 100:KVThumbnailIconsGen)
# The manifest also lies beside the module, for clients activating its
# classes side by side.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/KVThumbnailIconsGen.manifest
  ${CMAKE_BINARY_DIR}/bin/KVThumbnailIconsGen.manifest COPYONLY)
