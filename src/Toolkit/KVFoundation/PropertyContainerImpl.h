// CPropertyContainerImpl: the component's property container, a map from
// keys to typed values that the metadata library fills and the extractors
// read.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace RoRezuVezo {

// Names of the property value types, in this order. DateTime has none.
inline constexpr const wchar_t* kPropertyValueTypeNames[] = {
    L"KVCF.PVT.String", L"KVCF.PVT.Long",      L"KVCF.PVT.Boolean", L"KVCF.PVT.Int64",
    L"KVCF.PVT.Double", L"KVCF.PVT.Dimension", L"KVCF.PVT.Bytes"};

// One value: exactly the field of its type code is meaningful, every other
// field is zero or empty.
struct SPropertyValue {
  std::wstring strValue;
  LONG lValue = 0;
  SDimension dimValue{0, 0};
  bool bValue = false;
  double dblValue = 0.0;
  FILETIME ftValue{0, 0};
  LONGLONG i64Value = 0;
  std::vector<BYTE> vecBytes;
  bool bAccessed = false;
  DWORD dwType = PVT_None;
};

// Orders keys by their UTF-16 code units, as the platform's ordinal
// comparison does (characters above U+FFFF sort by their surrogates).
struct CUtf16KeyLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

class CPropertyContainerImpl : public IPropertyContainer {
 public:
  // The reference count starts at 0; the creator adds the first reference.
  CPropertyContainerImpl() = default;
  CPropertyContainerImpl(const CPropertyContainerImpl&) = delete;
  CPropertyContainerImpl& operator=(const CPropertyContainerImpl&) = delete;

  HRESULT AddRef() override;
  HRESULT Release() override;
  bool HasProperty(const wchar_t* pszKey) override;
  void GetString(const wchar_t* pszKey, IStringReceiver* pReceiver) override;
  void GetBytes(const wchar_t* pszKey, IBinaryReceiver* pReceiver) override;
  LONG GetLong(const wchar_t* pszKey) override;
  SDimension GetDimension(const wchar_t* pszKey) override;
  bool GetBoolean(const wchar_t* pszKey) override;
  double GetDouble(const wchar_t* pszKey) override;
  FILETIME GetDateTime(const wchar_t* pszKey) override;
  LONGLONG GetInt64(const wchar_t* pszKey) override;
  bool SetString(const wchar_t* pszKey, const wchar_t* pszValue) override;
  bool SetBytes(const wchar_t* pszKey, const BYTE* pData, ULONG cbSize) override;
  bool SetLong(const wchar_t* pszKey, LONG lValue) override;
  bool SetDimension(const wchar_t* pszKey, const SDimension* pValue) override;
  bool SetBoolean(const wchar_t* pszKey, bool bValue) override;
  bool SetDouble(const wchar_t* pszKey, double dblValue) override;
  bool SetDateTime(const wchar_t* pszKey, const FILETIME* pValue) override;
  bool SetInt64(const wchar_t* pszKey, const LONGLONG* pValue) override;
  HRESULT Remove(const wchar_t* pszKey) override;
  HRESULT Clear() override;
  ULONG GetCount() override;
  void GetKeyAt(ULONG nIndex, IStringReceiver* pReceiver) override;
  void GetValueTextAt(ULONG nIndex, IStringReceiver* pReceiver) override;
  void ResetAccessed() override;
  bool SetAccessTracking(bool bTrack) override;
  void ReportAccessedKeys(IBinaryReceiver* pReceiver) override;
  void ReportUnaccessedKeys(IBinaryReceiver* pReceiver) override;
  HRESULT GetKeyAccessState(const wchar_t* pszKey, LONG* plState) override;

  // The value as text: strings as they are, numbers in the default decimal
  // form, dimensions "cx x cy", booleans "TRUE"/"FALSE", date-times in the
  // user's locale. Throws std::runtime_error("Can't convert") when a number
  // cannot be formatted.
  static std::wstring ValueAsText(const SPropertyValue& value);

 protected:
  ~CPropertyContainerImpl() override = default;

 private:
  using ValueMap = std::map<std::wstring, SPropertyValue, CUtf16KeyLess>;

  // The record under the key, marked accessed while tracking; null if none.
  const SPropertyValue* Read(const wchar_t* pszKey);
  // Stores a fresh record of the type and returns it for filling.
  SPropertyValue* Store(const wchar_t* pszKey, DWORD dwType);
  ValueMap::iterator EntryAt(ULONG nIndex);
  void ReportKeys(IBinaryReceiver* pReceiver, bool bAccessed);

  std::atomic<LONG> m_lRef{0};
  ValueMap m_mapValues;
  bool m_bTrackAccess = false;
};

}  // namespace RoRezuVezo
