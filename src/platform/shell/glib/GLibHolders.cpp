/*
 * Turns a GError into an HRESULT by its domain and then its code, and supplies its message text
 * for log lines.
 */
#include "platform/shell/glib/GLibHolders.h"

#include "platform/com/WinError.h"

namespace KVGLib {
namespace {

HRESULT HresultFromFileError(gint code) {
  switch (code) {
    case G_FILE_ERROR_NOENT: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case G_FILE_ERROR_NOTDIR: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case G_FILE_ERROR_NAMETOOLONG: return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    case G_FILE_ERROR_ACCES:
    case G_FILE_ERROR_PERM: return E_ACCESSDENIED;
    case G_FILE_ERROR_NOMEM: return E_OUTOFMEMORY;
    default: return E_FAIL;
  }
}

HRESULT HresultFromKeyFileError(gint code) {
  switch (code) {
    case G_KEY_FILE_ERROR_NOT_FOUND: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case G_KEY_FILE_ERROR_GROUP_NOT_FOUND:
    case G_KEY_FILE_ERROR_KEY_NOT_FOUND: return HRESULT_FROM_WIN32(kErrorNotFound);
    case G_KEY_FILE_ERROR_UNKNOWN_ENCODING:
    case G_KEY_FILE_ERROR_PARSE:
    case G_KEY_FILE_ERROR_INVALID_VALUE: return HRESULT_FROM_WIN32(kErrorInvalidData);
    default: return E_FAIL;
  }
}

}  // namespace

HRESULT HresultFromGError(const GError* pError) {
  // A call that failed without setting an error still reports failure, as E_FAIL.
  if (!pError) return E_FAIL;
  if (pError->domain == G_FILE_ERROR) return HresultFromFileError(pError->code);
  if (pError->domain == G_KEY_FILE_ERROR) return HresultFromKeyFileError(pError->code);
  // Shell and convert errors stem from bad input text, so any code in these domains becomes
  // E_INVALIDARG.
  if (pError->domain == G_SHELL_ERROR || pError->domain == G_CONVERT_ERROR) return E_INVALIDARG;
  return E_FAIL;
}

// Never null, so the result can go straight into formatting or string construction.
const char* MessageOf(const GError* pError) { return pError && pError->message ? pError->message : ""; }

}  // namespace KVGLib
