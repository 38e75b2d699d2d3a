/*
 * Stores typed values in a map from key text to a value record that carries a type tag and one
 * field per type. Setting a key again resets the whole record through Store, so a key can change
 * type. Getters return a default (empty, zero, false) for a missing or null key and do not check
 * the type tag; they return whatever that field holds. With access tracking on, reads, text reads
 * and stores mark the entry accessed, and the reports and GetKeyAccessState consult only the
 * kKnownKeys list. Index access follows the map's iteration order.
 */
#include "Toolkit/KVFoundation/PropertyContainerImpl.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "Toolkit/KVFoundation/ContainerRefCount.h"
#include "logger/KVRuntimeLoggerAPI.h"

namespace RoRezuVezo {
namespace {

// The keys the access reports know about. An entry ending in "." matches
// every key that begins with it.
constexpr const wchar_t* kKnownKeys[] = {
    L"VUDA.MetaData.Creator",
    L"VUDA.MetaData.Title",
    L"VUDA.MetaData.Album",
    L"VUDA.MetaData.AlbumArtist",
    L"VUDA.MetaData.DiscNumber",
    L"VUDA.MetaData.Genre",
    L"VUDA.MetaData.Comment",
    L"VUDA.MetaData.Composer",
    L"VUDA.MetaData.Director",
    L"VUDA.MetaData.GracenoteFileID",
    L"VUDA.MetaData.GracenoteExtData",
    L"VUDA.MetaData.TrackNumber",
    L"VUDA.MetaData.ProductionYear",
    L"VUDA.MetaData.ReplayGainTrackGain",
    L"VUDA.MetaData.ReplayGainTrackPeak",
    L"VUDA.MetaData.ReplayGainAlbumGain",
    L"VUDA.MetaData.ReplayGainAlbumPeak",
    L"VUDA.MetaData.CoverArtFrontMimeType.",
    L"VUDA.MetaData.CoverArtFrontImage.",
    L"VUDA.MetaData.CoverArtFrontDescription.",
    L"VUDA.MetaData.CoverArtBackMimeType.",
    L"VUDA.MetaData.CoverArtBackImage.",
    L"VUDA.MetaData.CoverArtBackDescription.",
    L"VUDA.MetaData.CoverArtBookletMimeType.",
    L"VUDA.MetaData.CoverArtBookletImage.",
    L"VUDA.MetaData.CoverArtBookletDescription.",
    L"VUDA.MetaData.CoverArtOtherMimeType.",
    L"VUDA.MetaData.CoverArtOtherImage.",
    L"VUDA.MetaData.CoverArtOtherDescription.",
    L"VUDA.MetaData.Exif.ThumbnailFile",
    L"VUDA.MetaData.Exif.GPSLatitudeRef",
    L"VUDA.MetaData.Exif.GPSLatitude",
    L"VUDA.MetaData.Exif.GPSLongitudeRef",
    L"VUDA.MetaData.Exif.GPSLongitude",
    L"VUDA.MetaData.Exif.DateTimeOriginal",
    L"VUDA.MetaData.SubTitle",
    L"VUDA.MetaData.NumberOfTracks",
    L"VUDA.UserData.Rating",
    L"VUDA.MetaData.Summary",
    L"VUDA.MetaData.Subject",
    L"VUDA.MetaData.Producer",
    L"VUDA.MetaData.OfficialWWW",
    L"VUDA.MetaData.Studio",
    L"VUDA.MetaData.ReleaseDate",
    L"VUDA.UserData.HeadwordList",
    L"VUDA.MetaData.GPano.ProjectionType",
    L"VUDA.MetaData.GPano.CroppedAreaImageWidthPixels",
    L"VUDA.MetaData.GPano.CroppedAreaImageHeightPixels",
    L"VUDA.MetaData.GPano.FullPanoWidthPixels",
    L"VUDA.MetaData.GPano.FullPanoHeightPixels",
    L"VUDA.MetaData.GPano.CroppedAreaLeftPixels",
    L"VUDA.MetaData.GPano.CroppedAreaTopPixels",
};
// Adding or removing a known key needs this count changed with it.
static_assert(std::size(kKnownKeys) == 52);

bool MatchesKnownKey(const wchar_t* pszEntry, const wchar_t* pszKey) {
  const size_t cch = std::wcslen(pszEntry);
  // A prefix entry such as "VUDA.MetaData.CoverArtFrontImage." matches
  // "VUDA.MetaData.CoverArtFrontImage.2"; any other entry must match exactly.
  if (cch > 0 && pszEntry[cch - 1] == L'.') return std::wcsncmp(pszEntry, pszKey, cch) == 0;
  return std::wcscmp(pszEntry, pszKey) == 0;
}

// The first UTF-16 code unit of a character in the high 16 bits, the second
// (or 0) in the low 16 bits.
std::uint32_t Utf16Rank(wchar_t ch) {
  const auto cp = static_cast<std::uint32_t>(ch);
  // Code points of 0x10000 and above, possible with 32-bit wchar_t, become a surrogate pair.
  // U+1F600 gives v = 0xF600, so 0xD83D << 16 | 0xDE00. It ranks below U+E000 (0xE0000000), which
  // is UTF-16 order rather than code point order.
  if (cp < 0x10000) return cp << 16;
  const std::uint32_t v = cp - 0x10000;
  return ((0xD800 + (v >> 10)) << 16) | (0xDC00 + (v & 0x3FF));
}

template <class T>
std::wstring NumberAsText(T value) {
  std::wostringstream text;
  text << value;
  // The runtime_error is caught by GetValueTextAt, which logs it and sends empty text.
  if (text.fail()) throw std::runtime_error("Can't convert");
  return text.str();
}

const std::locale& UserLocale() {
  // Built once. std::locale("") throws runtime_error when the environment names a locale the
  // library lacks; the classic locale is used then.
  static const std::locale locale = [] {
    try {
      return std::locale("");
    } catch (const std::runtime_error&) {
      return std::locale::classic();
    }
  }();
  return locale;
}

// The FILETIME as the user's date and time; empty when it lies beyond the
// range of a system time.
std::wstring DateTimeAsText(const FILETIME& ft) {
  const ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // A FILETIME with its top bit set gives empty text.
  if (ticks > static_cast<ULONGLONG>(LLONG_MAX)) return {};
  using namespace std::chrono;
  constexpr LONGLONG kSecondsFrom1601To1970 = 11644473600LL;
  // Sub-second ticks are dropped. 116444736000000000 ticks is 11644473600 s, which gives 0 s since
  // 1970, or 1970-01-01 00:00:00.
  const LONGLONG llSeconds = static_cast<LONGLONG>(ticks / 10000000ULL) - kSecondsFrom1601To1970;
  const sys_seconds when{seconds{llSeconds}};
  // floor rounds toward earlier days, so a time before 1970 gets the right date and a non-negative
  // time of day.
  const sys_days day = floor<days>(when);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{when - day};
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_hour = static_cast<int>(hms.hours().count());
  tm.tm_min = static_cast<int>(hms.minutes().count());
  tm.tm_sec = static_cast<int>(hms.seconds().count());
  // c_encoding counts Sunday as 0, as tm_wday does; tm_yday counts days from January 1.
  tm.tm_wday = static_cast<int>(weekday{day}.c_encoding());
  tm.tm_yday = static_cast<int>((day - sys_days{ymd.year() / January / 1}).count());
  std::wostringstream text;
  text.imbue(UserLocale());
  // %x and %X take the date and time formats of the imbued user locale, joined by one space.
  text << std::put_time(&tm, L"%x") << L' ' << std::put_time(&tm, L"%X");
  return text.str();
}

}  // namespace

bool CUtf16KeyLess::operator()(const std::wstring& a, const std::wstring& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    // Only the first differing unit decides the order.
    return Utf16Rank(a[i]) < Utf16Rank(b[i]);
  }
  // With one key a prefix of the other, the shorter sorts first.
  return a.size() < b.size();
}

HRESULT CPropertyContainerImpl::AddRef() { return AddContainerRef(m_lRef); }

HRESULT CPropertyContainerImpl::Release() {
  if (ReleaseContainerRef(m_lRef)) delete this;
  return S_OK;
}

const SPropertyValue* CPropertyContainerImpl::Read(const wchar_t* pszKey) {
  if (!pszKey) return nullptr;
  auto it = m_mapValues.find(pszKey);
  if (it == m_mapValues.end()) return nullptr;
  // Any lookup through Read counts as an access, even if the caller then ignores the value.
  if (m_bTrackAccess) it->second.bAccessed = true;
  return &it->second;
}

SPropertyValue* CPropertyContainerImpl::Store(const wchar_t* pszKey, DWORD dwType) {
  if (!pszKey) return nullptr;
  // operator[] inserts a missing key; either way the record is reset, so no field of an earlier
  // type survives.
  SPropertyValue& value = m_mapValues[pszKey];
  value = SPropertyValue{};
  value.dwType = dwType;
  // A value stored while tracking is on starts as accessed, otherwise as not accessed.
  value.bAccessed = m_bTrackAccess;
  return &value;
}

bool CPropertyContainerImpl::HasProperty(const wchar_t* pszKey) {
  return pszKey && m_mapValues.count(pszKey) != 0;
}

void CPropertyContainerImpl::GetString(const wchar_t* pszKey, IStringReceiver* pReceiver) {
  const SPropertyValue* pValue = Read(pszKey);
  // A non-null receiver is always called, with empty text for a missing key.
  if (pReceiver) pReceiver->Receive(pValue ? pValue->strValue.c_str() : L"");
}

void CPropertyContainerImpl::GetBytes(const wchar_t* pszKey, IBinaryReceiver* pReceiver) {
  const SPropertyValue* pValue = Read(pszKey);
  if (!pReceiver) return;
  // A missing key and an empty byte value both give (nullptr, 0).
  if (!pValue || pValue->vecBytes.empty()) {
    pReceiver->Receive(nullptr, 0);
    return;
  }
  pReceiver->Receive(pValue->vecBytes.data(), static_cast<ULONG>(pValue->vecBytes.size()));
}

LONG CPropertyContainerImpl::GetLong(const wchar_t* pszKey) {
  const SPropertyValue* pValue = Read(pszKey);
  return pValue ? pValue->lValue : 0;
}

SDimension CPropertyContainerImpl::GetDimension(const wchar_t* pszKey) {
  const SPropertyValue* pValue = Read(pszKey);
  return pValue ? pValue->dimValue : SDimension{0, 0};
}

bool CPropertyContainerImpl::GetBoolean(const wchar_t* pszKey) {
  const SPropertyValue* pValue = Read(pszKey);
  return pValue && pValue->bValue;
}

double CPropertyContainerImpl::GetDouble(const wchar_t* pszKey) {
  const SPropertyValue* pValue = Read(pszKey);
  return pValue ? pValue->dblValue : 0.0;
}

FILETIME CPropertyContainerImpl::GetDateTime(const wchar_t* pszKey) {
  const SPropertyValue* pValue = Read(pszKey);
  return pValue ? pValue->ftValue : FILETIME{0, 0};
}

LONGLONG CPropertyContainerImpl::GetInt64(const wchar_t* pszKey) {
  const SPropertyValue* pValue = Read(pszKey);
  return pValue ? pValue->i64Value : 0;
}

bool CPropertyContainerImpl::SetString(const wchar_t* pszKey, const wchar_t* pszValue) {
  SPropertyValue* pValue = Store(pszKey, PVT_String);
  if (!pValue) return false;
  pValue->strValue = pszValue ? pszValue : L"";
  return true;
}

bool CPropertyContainerImpl::SetBytes(const wchar_t* pszKey, const BYTE* pData, ULONG cbSize) {
  // A null pointer is refused before Store, so an existing value stays, even with cbSize 0. The
  // other pointer setters do the same.
  if (!pData) return false;
  SPropertyValue* pValue = Store(pszKey, PVT_Bytes);
  if (!pValue) return false;
  pValue->vecBytes.assign(pData, pData + cbSize);
  return true;
}

bool CPropertyContainerImpl::SetLong(const wchar_t* pszKey, LONG lValue) {
  SPropertyValue* pValue = Store(pszKey, PVT_Long);
  if (!pValue) return false;
  pValue->lValue = lValue;
  return true;
}

bool CPropertyContainerImpl::SetDimension(const wchar_t* pszKey, const SDimension* pDimension) {
  if (!pDimension) return false;
  SPropertyValue* pValue = Store(pszKey, PVT_Dimension);
  if (!pValue) return false;
  pValue->dimValue = *pDimension;
  return true;
}

bool CPropertyContainerImpl::SetBoolean(const wchar_t* pszKey, bool bValue) {
  SPropertyValue* pValue = Store(pszKey, PVT_Boolean);
  if (!pValue) return false;
  pValue->bValue = bValue;
  return true;
}

bool CPropertyContainerImpl::SetDouble(const wchar_t* pszKey, double dblValue) {
  SPropertyValue* pValue = Store(pszKey, PVT_Double);
  if (!pValue) return false;
  pValue->dblValue = dblValue;
  return true;
}

bool CPropertyContainerImpl::SetDateTime(const wchar_t* pszKey, const FILETIME* pFileTime) {
  if (!pFileTime) return false;
  SPropertyValue* pValue = Store(pszKey, PVT_DateTime);
  if (!pValue) return false;
  pValue->ftValue = *pFileTime;
  return true;
}

bool CPropertyContainerImpl::SetInt64(const wchar_t* pszKey, const LONGLONG* pi64Value) {
  if (!pi64Value) return false;
  SPropertyValue* pValue = Store(pszKey, PVT_Int64);
  if (!pValue) return false;
  pValue->i64Value = *pi64Value;
  return true;
}

HRESULT CPropertyContainerImpl::Remove(const wchar_t* pszKey) {
  // Removing a missing or null key still gives S_OK.
  if (pszKey) m_mapValues.erase(pszKey);
  return S_OK;
}

HRESULT CPropertyContainerImpl::Clear() {
  m_mapValues.clear();
  return S_OK;
}

ULONG CPropertyContainerImpl::GetCount() { return static_cast<ULONG>(m_mapValues.size()); }

CPropertyContainerImpl::ValueMap::iterator CPropertyContainerImpl::EntryAt(ULONG nIndex) {
  // Walks the map from the start, so each call is linear in nIndex; past the count, the key is
  // empty.
  if (nIndex >= m_mapValues.size()) return m_mapValues.end();
  return std::next(m_mapValues.begin(), nIndex);
}

void CPropertyContainerImpl::GetKeyAt(ULONG nIndex, IStringReceiver* pReceiver) {
  auto it = EntryAt(nIndex);
  if (pReceiver) pReceiver->Receive(it == m_mapValues.end() ? L"" : it->first.c_str());
}

void CPropertyContainerImpl::GetValueTextAt(ULONG nIndex, IStringReceiver* pReceiver) {
  auto it = EntryAt(nIndex);
  std::wstring strText;
  if (it != m_mapValues.end()) {
    // Fetching the value as text counts as an access.
    if (m_bTrackAccess) it->second.bAccessed = true;
    try {
      strText = ValueAsText(it->second);
    } catch (const std::runtime_error&) {
      KVRuntimeLogger::Log(KVRuntimeLogger::LogSeverityError, L"KVFoundation", L"Can't convert");
    }
  }
  if (pReceiver) pReceiver->Receive(strText.c_str());
}

std::wstring CPropertyContainerImpl::ValueAsText(const SPropertyValue& value) {
  switch (value.dwType) {
    case PVT_String:
      return value.strValue;
    case PVT_Long:
      return NumberAsText(value.lValue);
    case PVT_Dimension:
      // A dimension of 640 by 480 gives "640 x 480".
      return NumberAsText(value.dimValue.cx) + L" x " + NumberAsText(value.dimValue.cy);
    case PVT_Boolean:
      return value.bValue ? L"TRUE" : L"FALSE";
    case PVT_Double:
      return NumberAsText(value.dblValue);
    case PVT_DateTime:
      return DateTimeAsText(value.ftValue);
    case PVT_Int64:
      return NumberAsText(value.i64Value);
    // Types with no text form, byte values among them, give empty text.
    default:
      return {};
  }
}

void CPropertyContainerImpl::ResetAccessed() {
  for (auto& entry : m_mapValues) entry.second.bAccessed = false;
}

bool CPropertyContainerImpl::SetAccessTracking(bool bTrack) {
  m_bTrackAccess = bTrack;
  // Existing access marks are kept; ResetAccessed clears them.
  return bTrack;
}

void CPropertyContainerImpl::ReportKeys(IBinaryReceiver* pReceiver, bool bAccessed) {
  std::wstring strKeys;
  for (const wchar_t* pszKnown : kKnownKeys) {
    auto it = m_mapValues.find(pszKnown);
    // Looks up each entry's exact text, so a prefix entry is reported only for a key equal to the
    // entry itself.
    if (it == m_mapValues.end() || it->second.bAccessed != bAccessed) continue;
    strKeys.append(pszKnown);
    // Each key is followed by L'\0', giving consecutive NUL-terminated strings; the byte count is
    // characters times sizeof(wchar_t).
    strKeys.push_back(L'\0');
  }
  // When no key qualifies, the receiver is not called at all.
  if (strKeys.empty() || !pReceiver) return;
  pReceiver->Receive(reinterpret_cast<const BYTE*>(strKeys.data()),
                     static_cast<ULONG>(strKeys.size() * sizeof(wchar_t)));
}

void CPropertyContainerImpl::ReportAccessedKeys(IBinaryReceiver* pReceiver) { ReportKeys(pReceiver, true); }

void CPropertyContainerImpl::ReportUnaccessedKeys(IBinaryReceiver* pReceiver) { ReportKeys(pReceiver, false); }

HRESULT CPropertyContainerImpl::GetKeyAccessState(const wchar_t* pszKey, LONG* plState) {
  if (!plState) return E_POINTER;
  *plState = KeyAccessStateUnknownKey;
  // A null key reports an unknown key.
  if (!pszKey) return S_OK;
  for (const wchar_t* pszKnown : kKnownKeys) {
    if (!MatchesKnownKey(pszKnown, pszKey)) continue;
    // A known key that was never stored reports not accessed.
    auto it = m_mapValues.find(pszKey);
    const bool bAccessed = it != m_mapValues.end() && it->second.bAccessed;
    *plState = bAccessed ? KeyAccessStateAccessed : KeyAccessStateNotAccessed;
    break;
  }
  return S_OK;
}

}  // namespace RoRezuVezo
