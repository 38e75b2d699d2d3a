// The messages of the libraries the component calls (libvips, GLib,
// libavformat, TagLib, GStreamer) as records of the runtime log, under the
// library's name as category. Their handlers run on the libraries' own
// threads and are called from C code: nothing here throws.
#pragma once

#include <source_location>
#include <string_view>

#include "logger/KVRuntimeLoggerAPI.h"

namespace KVRuntimeLogger {

// Logs a library's UTF-8 text: its errors and warnings as warnings (the
// failure the caller sees is logged by the caller), anything lighter as
// information. Line ends at the end are dropped, and a text that is empty
// then is not logged. Nothing when pLogger is null: a handler asks for the
// thread's logger before it formats anything.
void LogLibraryMessage(CKVRuntimeLoggerAPI* pLogger, LPCWSTR pszLibrary, bool bBelowWarning, std::string_view text,
                       const std::source_location& where = std::source_location::current()) noexcept;

}  // namespace KVRuntimeLogger
