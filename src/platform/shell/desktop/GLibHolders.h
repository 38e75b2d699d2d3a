// Owners of the GLib values this folder receives, and the one place where a
// GLib error becomes an HRESULT.
#pragma once

#include <glib.h>

#include <memory>

#include "platform/com/ComTypes.h"

namespace KVGLib {

struct FreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct StrvDeleter {
  void operator()(gchar** p) const { g_strfreev(p); }
};
struct KeyFileDeleter {
  void operator()(GKeyFile* p) const { g_key_file_free(p); }
};
struct ErrorDeleter {
  void operator()(GError* p) const { g_error_free(p); }
};

// Each adopts what GLib handed out and frees it with GLib's own function.
using CharPtr = std::unique_ptr<gchar, FreeDeleter>;
using StrvPtr = std::unique_ptr<gchar*, StrvDeleter>;
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// S_OK without an error. Text that does not parse (a shell line, a key
// file, a file name that cannot become a URI) is E_INVALIDARG; a missing
// file HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); no access E_ACCESSDENIED;
// no memory E_OUTOFMEMORY; anything else E_FAIL.
HRESULT HresultFromGError(const GError* pError);

// The error's message, or an empty text without one.
const char* MessageOf(const GError* pError);

}  // namespace KVGLib
