// Keeps a fuzz target away from the user's own files: the registry file and
// the XDG folders (configuration, data, cache, runtime) all point into one
// new folder under the temporary directory, removed when the process calls
// exit (libFuzzer ends some runs with _Exit, so scripts/fuzz.sh points TMPDIR
// into the build tree). Call it first, from LLVMFuzzerInitialize.
#pragma once

#include <filesystem>

namespace KVFuzz {

// The folder; the same one on every call.
const std::filesystem::path& UsePrivateFolders();

}  // namespace KVFuzz
