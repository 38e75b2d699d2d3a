# kv_add_version_note(target): embeds the version note (an ELF note in section
# ".note.kv.version", owner "KVVersion") into a module, so that loaded-module
# listings can show its file and product version. Both versions are the
# project's version, four 16-bit parts (missing parts are 0). Use it on shared
# libraries and executables; a static library's note object would not be
# linked into anything.
function(kv_add_version_note target)
  set(parts)
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(value "${CMAKE_PROJECT_VERSION_${part}}")
    if(value STREQUAL "")
      set(value 0)
    endif()
    list(APPEND parts ${value})
  endforeach()
  list(JOIN parts ", " KV_NOTE_FILE_VERSION)
  set(KV_NOTE_PRODUCT_VERSION "${KV_NOTE_FILE_VERSION}")
  set(source ${CMAKE_BINARY_DIR}/generated/KVVersionNote.c)
  configure_file(${CMAKE_SOURCE_DIR}/src/platform/system/KVVersionNote.c.in ${source} @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()
