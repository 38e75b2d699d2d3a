# The fuzz build (KV_FUZZ=ON): clang with libFuzzer's coverage, AddressSanitizer
# and UndefinedBehaviorSanitizer in every library the fuzz targets reach.
#
# The sanitizer runtime is linked into each fuzz executable (libFuzzer pulls in
# the C++ library ahead of a shared runtime, which the runtime refuses). The
# shared libraries, among them the metadata library that is loaded with dlopen,
# take its symbols from the executable, so they are linked allowing undefined
# symbols ("-z undefs" at the end of the line overrides "--no-undefined").
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KV_FUZZ needs clang for C and C++ (libFuzzer): "
                      "configure with -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -gline-tables-only)
add_link_options(-fsanitize=address,undefined)
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -Wl,-z,undefs")

# The video engine (GStreamer graph and the family's filters) is left out: the
# extractor target reaches the frame grab, which then finds no engine and
# fails fast, the way it does on a machine without it.
set(KV_SKIP_SUBDIRECTORIES src/platform/dshow/graph src/family/TarnFilters)
