// Owners of the values GLib hands out, and the one place where a GLib error
// becomes an HRESULT.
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
  void operator()(GKeyFile* p) const { g_key_file_unref(p); }
};
struct ErrorDeleter {
  void operator()(GError* p) const { g_error_free(p); }
};

// Each adopts what GLib handed out (for a key file, the reference that
// g_key_file_new returns) and releases it with GLib's own function.
using CharPtr = std::unique_ptr<gchar, FreeDeleter>;
using StrvPtr = std::unique_ptr<gchar*, StrvDeleter>;
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// Win32 codes of the conversion below that WinError.h does not list.
inline constexpr LONG kErrorInvalidData = 13;
inline constexpr LONG kErrorNotFound = 1168;

// The HRESULT of a failed GLib call, from the GError it set:
// - a missing file HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) (also a key file
//   that no search folder holds), a missing folder on the way
//   ERROR_PATH_NOT_FOUND, a name too long ERROR_FILENAME_EXCED_RANGE, no
//   access E_ACCESSDENIED, no memory E_OUTOFMEMORY;
// - a key file's missing group or key HRESULT_FROM_WIN32(kErrorNotFound);
//   text that does not parse as a key file or a value of the wrong kind
//   HRESULT_FROM_WIN32(kErrorInvalidData);
// - a shell line that does not split, or a file name that cannot become a
//   URI, E_INVALIDARG;
// - anything else, and a failure that set no error, E_FAIL.
HRESULT HresultFromGError(const GError* pError);

// The error's message, or an empty text without one.
const char* MessageOf(const GError* pError);

}  // namespace KVGLib
