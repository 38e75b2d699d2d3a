# Installation for developers and the Debian package: the runtime libkvcom
# (which clients link) in the library folder; the component, the modules it
# opens on demand and its manifest in a folder of their own beside it, where
# they find each other; kvthumb; the public headers and a pkg-config file.
include(GNUInstallDirs)
set(KV_INSTALL_COMPONENTDIR ${CMAKE_INSTALL_LIBDIR}/KVThumbnailIconsGen)

set(kv_component_modules KVThumbnailIconsGen RoRezuVezo RoRezuVezoMedia kvgdiplus ImageProcess Shell32 wmvcore
    kvdshow TarnFilters)
foreach(module ${kv_component_modules})
  if(TARGET ${module})
    # Siblings by their own folder, libkvcom one folder up.
    set_target_properties(${module} PROPERTIES INSTALL_RPATH "$ORIGIN:$ORIGIN/..")
    install(TARGETS ${module} LIBRARY DESTINATION ${KV_INSTALL_COMPONENTDIR} COMPONENT runtime)
  endif()
endforeach()
install(TARGETS kvcom LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
install(FILES ${CMAKE_SOURCE_DIR}/src/KVThumbnailIconsGen.manifest DESTINATION ${KV_INSTALL_COMPONENTDIR}
        COMPONENT runtime)

# kvthumb finds libkvcom and, for its metadata commands, the metadata library.
file(RELATIVE_PATH kv_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(kvthumb PROPERTIES
  INSTALL_RPATH "$ORIGIN/${kv_bin_to_lib}:$ORIGIN/${kv_bin_to_lib}/KVThumbnailIconsGen")
install(TARGETS kvthumb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${CMAKE_SOURCE_DIR}/docs/kvthumb.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kvthumb.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kvthumb COMPONENT runtime)

# The headers a client needs: the interfaces, their types and the COM layer.
install(FILES ${CMAKE_SOURCE_DIR}/src/IKVThumbnailIconStore.h ${CMAKE_SOURCE_DIR}/src/IKVThumbnailIconExtractor.h
              ${CMAKE_SOURCE_DIR}/src/KVThumbnailTypes.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kvthumb COMPONENT dev)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/platform/com/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kvthumb/platform/com
        COMPONENT dev FILES_MATCHING PATTERN "*.h" PATTERN "registrar" EXCLUDE)
file(RELATIVE_PATH KV_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" KV_PC_TO_PREFIX "${KV_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/kvthumb.pc.in ${CMAKE_BINARY_DIR}/kvthumb.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kvthumb.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/examples/thumbnail-path.cpp DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        COMPONENT dev)

# cpack -G DEB: one package; installing it registers the component for the
# machine, removing it unregisters it.
set(CPACK_PACKAGE_NAME kvthumb)
set(CPACK_PACKAGE_VENDOR Tarn)
set(CPACK_PACKAGE_CONTACT "KVThumbnailIconsGen developers <kvthumb@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Thumbnails of media files and their on-disk cache")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# What videos, the desktop's thumbnailers and their sandbox need at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, \
shared-mime-info, bubblewrap")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
