// The Win32-named registry calls over the registry file.
#include "platform/registry/Registry.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/registry/RegDocument.h"
#include "platform/registry/RegText.h"
#include "platform/registry/RegistryFile.h"

namespace {

// A key opened or created here.
struct COpenKey : HKEY__ {
  // A null pszPredefinedName marks a handle allocated here. KeyPath, HasAccess and RegCloseKey all
  // rely on that mark.
  COpenKey(std::wstring p, REGSAM sam) : HKEY__{nullptr}, path(std::move(p)), access(sam) {}
  std::wstring path;
  REGSAM access;
};

// Any handle with a null pszPredefinedName is treated as a COpenKey.
std::wstring KeyPath(HKEY hKey) {
  return hKey->pszPredefinedName ? std::wstring(hKey->pszPredefinedName) : static_cast<COpenKey*>(hKey)->path;
}

// Predefined keys grant every access. An opened key passes when it holds at least one of the
// needed bits from samDesired.
bool HasAccess(HKEY hKey, REGSAM needed) {
  return hKey->pszPredefinedName || (static_cast<COpenKey*>(hKey)->access & needed);
}

// Example: HKEY_CURRENT_USER with "Software\\App\\" gives "HKEY_CURRENT_USER\Software\App". An
// empty lpSubKey adds a lone backslash, which NormalizePath drops.
std::wstring SubKeyPath(HKEY hKey, LPCWSTR lpSubKey) {
  std::wstring path = KeyPath(hKey);
  if (lpSubKey) path.append(L"\\").append(lpSubKey);
  return CRegDocument::NormalizePath(path);
}

// Names and texts must fit on one line of the file as UTF-8.
bool IsStorable(std::wstring_view text) {
  // A CR or LF would break the one-line format, and text without a UTF-8 form could not be
  // written.
  return text.find_first_of(L"\r\n") == std::wstring_view::npos && RegText::ToUtf8(text).has_value();
}

std::wstring_view ValueName(LPCWSTR lpValueName) { return lpValueName ? lpValueName : L""; }

// Exceptions end at the call boundary as error codes.
template <class Fn>
LONG Guarded(Fn fn) noexcept {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

// The value's size in bytes as RegQueryValueExW reports it.
DWORD DataSize(const RegValue& value) {
  if (value.type == REG_DWORD) return sizeof(DWORD);
  return static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t));
}

void CopyData(const RegValue& value, LPBYTE lpData) {
  if (value.type == REG_DWORD)
    std::memcpy(lpData, &value.number, sizeof(DWORD));
  else
    std::memcpy(lpData, value.text.c_str(), DataSize(value));
}

// Reads the value the caller hands to RegSetValueExW.
LONG ValueFromData(DWORD dwType, const BYTE* lpData, DWORD cbData, RegValue* pValue) {
  if (cbData && !lpData) return ERROR_INVALID_PARAMETER;
  if (dwType == REG_DWORD) {
    if (cbData != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    *pValue = RegValue{REG_DWORD, {}, 0};
    std::memcpy(&pValue->number, lpData, sizeof(DWORD));
    return ERROR_SUCCESS;
  }
  if (dwType != REG_SZ) return ERROR_INVALID_PARAMETER;
  std::wstring text(cbData / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), lpData, text.size() * sizeof(wchar_t));
  // The text is cut at its first NUL, so a text with an embedded NUL stores only the part before
  // it.
  text.resize(std::wcslen(text.c_str()));  // up to the first NUL
  if (!IsStorable(text)) return ERROR_INVALID_PARAMETER;
  *pValue = RegValue{REG_SZ, std::move(text), 0};
  return ERROR_SUCCESS;
}

}  // namespace

// The file is loaded afresh, and the handle keeps only the path and the access. Later calls on the
// handle check again that the key exists and give ERROR_KEY_DELETED otherwise.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (!hKey) return ERROR_INVALID_HANDLE;
  return Guarded([&] {
    std::wstring path = SubKeyPath(hKey, lpSubKey);
    CRegDocument doc;
    if (LONG rc = CRegistryFile::FromEnvironment().Load(&doc); rc != ERROR_SUCCESS) return rc;
    if (!doc.KeyExists(path)) return ERROR_FILE_NOT_FOUND;
    *phkResult = new COpenKey(std::move(path), samDesired);
    return ERROR_SUCCESS;
  });
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                     const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (!hKey) return ERROR_INVALID_HANDLE;
  if (!HasAccess(hKey, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  if (!IsStorable(lpSubKey)) return ERROR_INVALID_PARAMETER;
  return Guarded([&] {
    const std::wstring parent = KeyPath(hKey);
    std::wstring path = SubKeyPath(hKey, lpSubKey);
    bool bCreated = false;
    // The parent is checked again inside Update, against the document Update passes in, and
    // *pbChanged tells Update whether the key was added.
    LONG rc = CRegistryFile::FromEnvironment().Update([&](CRegDocument& doc, bool* pbChanged) {
      if (!doc.KeyExists(parent)) return ERROR_KEY_DELETED;
      bCreated = *pbChanged = doc.CreateKey(path);
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    if (lpdwDisposition) *lpdwDisposition = bCreated ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = new COpenKey(std::move(path), samDesired);
    return ERROR_SUCCESS;
  });
}

// The size is reported even when the buffer is too small. For "ab", a *lpcbData below 3 *
// sizeof(wchar_t) gives ERROR_MORE_DATA with that size.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  if (!hKey) return ERROR_INVALID_HANDLE;
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  if (!HasAccess(hKey, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return Guarded([&] {
    const std::wstring path = KeyPath(hKey);
    CRegDocument doc;
    if (LONG rc = CRegistryFile::FromEnvironment().Load(&doc); rc != ERROR_SUCCESS) return rc;
    if (!doc.KeyExists(path)) return ERROR_KEY_DELETED;
    const RegValue* pValue = doc.FindValue(path, ValueName(lpValueName));
    if (!pValue) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = pValue->type;
    if (!lpcbData) return ERROR_SUCCESS;
    const DWORD size = DataSize(*pValue);
    // Computed before *lpcbData is overwritten with the size needed.
    const bool bFits = *lpcbData >= size;
    *lpcbData = size;
    if (!lpData) return ERROR_SUCCESS;
    if (!bFits) return ERROR_MORE_DATA;
    CopyData(*pValue, lpData);
    return ERROR_SUCCESS;
  });
}

// The name and data are checked before the file is touched, so refused input never reaches Update.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!hKey) return ERROR_INVALID_HANDLE;
  if (!HasAccess(hKey, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return Guarded([&] {
    const std::wstring_view name = ValueName(lpValueName);
    RegValue value;
    if (!IsStorable(name)) return ERROR_INVALID_PARAMETER;
    if (LONG rc = ValueFromData(dwType, lpData, cbData, &value); rc != ERROR_SUCCESS) return rc;
    const std::wstring path = KeyPath(hKey);
    return CRegistryFile::FromEnvironment().Update([&](CRegDocument& doc, bool* pbChanged) {
      if (!doc.KeyExists(path)) return ERROR_KEY_DELETED;
      doc.SetValue(path, name, value);
      *pbChanged = true;
      return ERROR_SUCCESS;
    });
  });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  if (!hKey) return ERROR_INVALID_HANDLE;
  if (!HasAccess(hKey, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return Guarded([&] {
    const std::wstring path = KeyPath(hKey);
    return CRegistryFile::FromEnvironment().Update([&](CRegDocument& doc, bool* pbChanged) {
      if (!doc.KeyExists(path)) return ERROR_KEY_DELETED;
      *pbChanged = doc.DeleteValue(path, ValueName(lpValueName));
      // When no entry had the name, *pbChanged is false and the call gives ERROR_FILE_NOT_FOUND.
      return *pbChanged ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
  });
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!hKey) return ERROR_INVALID_HANDLE;
  if (!HasAccess(hKey, KEY_SET_VALUE | DELETE)) return ERROR_ACCESS_DENIED;
  return Guarded([&] {
    const std::wstring parent = KeyPath(hKey);
    const std::wstring path = SubKeyPath(hKey, lpSubKey);
    // Without a subkey the key itself stays, emptied.
    const bool bKeepKey = !lpSubKey || path == parent;
    return CRegistryFile::FromEnvironment().Update([&](CRegDocument& doc, bool* pbChanged) {
      if (!doc.KeyExists(parent)) return ERROR_KEY_DELETED;
      *pbChanged = doc.DeleteTree(path, bKeepKey);
      return *pbChanged ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
  });
}

LONG RegCloseKey(HKEY hKey) {
  if (!hKey) return ERROR_INVALID_HANDLE;
  // Predefined keys are static objects; only handles made by the open and create calls are
  // deleted.
  if (!hKey->pszPredefinedName) delete static_cast<COpenKey*>(hKey);
  return ERROR_SUCCESS;
}
