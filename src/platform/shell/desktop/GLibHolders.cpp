/*
 * Maps a GError to an HRESULT by domain. File errors are mapped by code; the shell, key-file and
 * conversion domains are parse errors and give E_INVALIDARG; every other domain gives E_FAIL.
 */
#include "platform/shell/desktop/GLibHolders.h"

#include "platform/com/WinError.h"

namespace KVGLib {
namespace {

// EACCES and EPERM both become E_ACCESSDENIED, and unlisted file codes fall to E_FAIL.
HRESULT HresultFromFileError(gint code) {
  switch (code) {
    case G_FILE_ERROR_NOENT: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case G_FILE_ERROR_ACCES:
    case G_FILE_ERROR_PERM: return E_ACCESSDENIED;
    case G_FILE_ERROR_NOMEM: return E_OUTOFMEMORY;
    default: return E_FAIL;
  }
}

}  // namespace

HRESULT HresultFromGError(const GError* pError) {
  if (!pError) return S_OK;
  if (pError->domain == G_FILE_ERROR) return HresultFromFileError(pError->code);
  if (pError->domain == G_SHELL_ERROR || pError->domain == G_KEY_FILE_ERROR || pError->domain == G_CONVERT_ERROR)
    return E_INVALIDARG;
  return E_FAIL;
}

const char* MessageOf(const GError* pError) { return pError && pError->message ? pError->message : ""; }

}  // namespace KVGLib
