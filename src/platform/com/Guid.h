// GUID with parsing and the braced upper-case registry form.
#pragma once

#include <compare>
#include <cstring>
#include <string>

#include "platform/com/ComTypes.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
};
// Orders GUIDs by their 16 bytes in memory order, as unsigned bytes (the
// order of sorted GUID tables and sets).
struct GUIDLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr const GUID& IID_NULL = GUID_NULL;
inline constexpr const GUID& CLSID_NULL = GUID_NULL;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters, upper case.
KV_COM_API std::wstring GuidToString(REFGUID guid);
// Accepts the registry form with or without braces, any case. False when
// the text is not a GUID; *pGuid is then untouched.
KV_COM_API bool GuidFromString(const wchar_t* text, GUID* pGuid);
// StringFromGUID2: writes the braced form into a buffer of cchMax characters;
// returns the characters written including the NUL, or 0 when it does not fit.
KV_COM_API int StringFromGUID2(REFGUID guid, LPOLESTR psz, int cchMax);
// CLSIDFromString / IIDFromString: braced form only; E_INVALIDARG otherwise.
KV_COM_API HRESULT CLSIDFromString(LPCOLESTR psz, CLSID* pclsid);
KV_COM_API HRESULT IIDFromString(LPCOLESTR psz, IID* piid);
