#include "Toolkit/KVFoundation/KVFUri.h"

#include <cctype>
#include <cstring>
#include <cwchar>
#include <functional>
#include <new>
#include <optional>
#include <string_view>

#include "Toolkit/KVFoundation/KVFUriGrammar.h"
#include "platform/shell/ShellPath.h"
#include "platform/shell/ShellUrl.h"
#include "platform/shell/ShellUrlPath.h"
#include "platform/system/TextConversion.h"

namespace {

constexpr DWORD kUrlBufferSize = INTERNET_MAX_URL_LENGTH;
constexpr DWORD kPathBufferSize = 1820;

// Old file-URL forms: the character of "file:///C|" that is a drive's ":",
// and where collapsing doubled slashes starts (after "file://").
constexpr std::size_t kOldDriveBarPosition = 9;
constexpr std::size_t kCollapseSlashesFrom = 8;

struct SDefaultPort {
  const wchar_t* pszScheme;
  LONG lPort;
};
constexpr SDefaultPort kDefaultPorts[] = {
    {L"ftp", 21}, {L"http", 80}, {L"https", 443}, {L"mailto", 25}, {L"gopher", 70}, {L"news", 119}, {L"nntp", 119},
};

LONG DefaultPort(const std::wstring& strScheme) {
  for (const SDefaultPort& entry : kDefaultPorts) {
    if (wcscasecmp(strScheme.c_str(), entry.pszScheme) == 0) return entry.lPort;
  }
  return -1;
}

// The text's UTF-8 bytes, one character each: the form the shell's path and
// URL functions take, so that URLs carry escaped UTF-8.
std::wstring Utf8Bytes(std::wstring_view strText) {
  const std::string strUtf8 = Utf8FromWide(strText);
  std::wstring strBytes;
  strBytes.reserve(strUtf8.size());
  for (const char byte : strUtf8) strBytes += static_cast<wchar_t>(static_cast<unsigned char>(byte));
  return strBytes;
}

// The inverse of Utf8Bytes: the low byte of each character, decoded as UTF-8.
std::wstring TextFromUtf8Bytes(std::wstring_view strBytes) {
  std::string strUtf8;
  strUtf8.reserve(strBytes.size());
  for (const wchar_t c : strBytes) strUtf8 += static_cast<char>(c & 0xFF);
  return WideFromUtf8(strUtf8);
}

// Runs one of the shell's functions that write into a caller's buffer of
// cchBuffer characters; nothing when it fails.
std::optional<std::wstring> CallIntoBuffer(DWORD cchBuffer, const std::function<HRESULT(LPWSTR, DWORD*)>& call) {
  std::wstring strBuffer(cchBuffer, L'\0');
  DWORD cch = cchBuffer;
  if (FAILED(call(strBuffer.data(), &cch))) return std::nullopt;
  strBuffer.resize(cch);
  return strBuffer;
}

// A plain path becomes the file URL of its UTF-8 bytes; the text stays as it
// is when that fails.
std::wstring FileUrlFromPath(const std::wstring& strText) {
  const std::wstring strBytes = Utf8Bytes(strText);
  const auto url = CallIntoBuffer(kUrlBufferSize, [&](LPWSTR pszUrl, DWORD* pcch) {
    return UrlCreateFromPathW(strBytes.c_str(), pszUrl, pcch, 0);
  });
  return url ? *url : strText;
}

// "file:///C|/x" is "file:///C:/x", and slash runs after "file://" collapse
// to one slash.
void RepairOldFileUrl(std::wstring& strText) {
  if (strText.size() <= kOldDriveBarPosition || wcsncasecmp(strText.c_str(), L"file://", 7) != 0) return;
  if (strText[kOldDriveBarPosition] == L'|') strText[kOldDriveBarPosition] = L':';
  std::wstring strOut = strText.substr(0, kCollapseSlashesFrom);
  for (std::size_t i = kCollapseSlashesFrom; i < strText.size(); ++i) {
    if (strText[i] == L'/' && strOut.back() == L'/') continue;
    strOut += strText[i];
  }
  strText = std::move(strOut);
}

// The host of the form scheme ":[" ... "]", hidden from canonicalisation and
// escaping behind a placeholder of the same length.
struct SHiddenHost {
  std::size_t pos = std::wstring::npos;
  std::wstring strText;  // from "[" to the matching "]", both included
  std::wstring strPlaceholder;
};

SHiddenHost HideBracketedHost(std::wstring& strText) {
  SHiddenHost hidden;
  const std::size_t colon = strText.find(L':');
  if (colon == std::wstring::npos || colon + 1 >= strText.size() || strText[colon + 1] != L'[') return hidden;
  std::size_t depth = 0;
  for (std::size_t i = colon + 1; i < strText.size(); ++i) {
    if (strText[i] == L'[') ++depth;
    if (strText[i] != L']' || --depth > 0) continue;
    hidden.pos = colon + 1;
    hidden.strText = strText.substr(hidden.pos, i + 1 - hidden.pos);
    hidden.strPlaceholder = L"//" + std::wstring(hidden.strText.size() - 2, L'x');
    strText.replace(hidden.pos, hidden.strText.size(), hidden.strPlaceholder);
    break;
  }
  return hidden;
}

void RestoreBracketedHost(std::wstring& strText, const SHiddenHost& hidden) {
  if (hidden.pos == std::wstring::npos) return;
  if (strText.compare(hidden.pos, hidden.strPlaceholder.size(), hidden.strPlaceholder) != 0) return;
  strText.replace(hidden.pos, hidden.strPlaceholder.size(), hidden.strText);
}

std::wstring Canonicalize(const std::wstring& strText) {
  const auto canonical = CallIntoBuffer(kUrlBufferSize, [&](LPWSTR pszOut, DWORD* pcch) {
    return UrlCanonicalizeW(strText.c_str(), pszOut, pcch, 0);
  });
  return canonical ? *canonical : strText;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool IsKeptByEscaping(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || (c != '\0' && std::strchr("$-_.+!*'(),/:@;?&=|#", c));
}

// The text's UTF-8 with every byte outside the URL characters above written
// as "%XX"; a "%" that starts a valid escape stays.
std::wstring Reescape(std::wstring_view strText) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  const std::string strUtf8 = Utf8FromWide(strText);
  std::wstring strOut;
  strOut.reserve(strUtf8.size());
  for (std::size_t i = 0; i < strUtf8.size(); ++i) {
    const char c = strUtf8[i];
    const bool bValidEscape = c == '%' && i + 2 < strUtf8.size() && IsHexDigit(strUtf8[i + 1]) &&
                              IsHexDigit(strUtf8[i + 2]);
    if (IsKeptByEscaping(c) || bValidEscape) {
      strOut += static_cast<wchar_t>(c);
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    strOut += L'%';
    strOut += static_cast<wchar_t>(kHexDigits[byte >> 4]);
    strOut += static_cast<wchar_t>(kHexDigits[byte & 0x0F]);
  }
  return strOut;
}

// The text the grammar reads: plain paths made file URLs, old file-URL forms
// repaired, canonicalised and, unless the text is kept, re-escaped.
std::wstring PrepareText(const wchar_t* pszText, bool bKeepText) {
  std::wstring strText = pszText;
  if (!PathIsURLW(strText.c_str())) strText = FileUrlFromPath(strText);
  RepairOldFileUrl(strText);
  const SHiddenHost hidden = HideBracketedHost(strText);
  strText = Canonicalize(strText);
  if (!bKeepText) strText = Reescape(strText);
  RestoreBracketedHost(strText, hidden);
  return strText;
}

// "C:" or "C:/": the drive segment of a file URL written for a drive letter.
bool IsDriveSegment(const std::wstring& strSegment) {
  const std::size_t cch = strSegment.size();
  const wchar_t drive = strSegment.empty() ? L'\0' : strSegment[0];
  const bool bLetter = (drive >= L'a' && drive <= L'z') || (drive >= L'A' && drive <= L'Z');
  return (cch == 2 || (cch == 3 && strSegment[2] == L'/')) && bLetter && strSegment[1] == L':';
}

}  // namespace

std::unique_ptr<CKVFUri> CKVFUri::CreateFromText(const wchar_t* pszText, bool bKeepText) {
  if (!pszText || !*pszText) return nullptr;
  try {
    std::unique_ptr<CKVFUri> pUri(new CKVFUri());
    pUri->m_bKeepText = bKeepText;
    if (!pUri->Parse(PrepareText(pszText, bKeepText))) return nullptr;
    return pUri;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<CKVFUri> CKVFUri::Combine(const CKVFUri& base, const wchar_t* pszRelative, bool bKeepText) {
  if (!pszRelative || !*pszRelative) return base.Clone();
  try {
    const std::wstring strRelative = Utf8Bytes(pszRelative);
    const auto combined = CallIntoBuffer(kUrlBufferSize, [&](LPWSTR pszOut, DWORD* pcch) {
      return UrlCombineW(base.m_strUri.c_str(), strRelative.c_str(), pszOut, pcch, URL_DONT_SIMPLIFY);
    });
    return combined ? CreateFromText(combined->c_str(), bKeepText) : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<CKVFUri> CKVFUri::Clone() const {
  try {
    return std::unique_ptr<CKVFUri>(new CKVFUri(*this));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CKVFUri::~CKVFUri() = default;

bool CKVFUri::Parse(const std::wstring& strText) {
  SKVFUriGrammarResult parts;
  if (!KVFUriGrammar::Parse(strText, parts)) return false;
  m_strScheme = std::move(parts.strScheme);
  m_strHost = std::move(parts.strHost);
  m_strPathAndQuery = std::move(parts.strPathAndQuery);
  m_strPath = std::move(parts.strPath);
  m_strQuery = std::move(parts.strQuery);
  m_strFragment = std::move(parts.strFragment);
  m_eHostType = parts.eHostType;
  if (parts.bHasUserInfo) m_strUserInfo = std::move(parts.strUserInfo);
  m_vecSegments = std::move(parts.vecSegments);
  m_strUri = strText;
  ResolveLocalPath();
  ApplyPort(parts.bHasPort, parts.uPort);
  return true;
}

// File URLs name their local file through the shell's path-from-URL
// conversion; for other URLs the local path is the path part.
void CKVFUri::ResolveLocalPath() {
  if (!UrlIsFileUrlW(m_strUri.c_str())) {
    m_strLocalPath = m_strPath;
    m_bIsLocal = IsLocalHost();
    return;
  }
  m_bIsFile = true;
  const auto path = CallIntoBuffer(kPathBufferSize, [&](LPWSTR pszPath, DWORD* pcch) {
    return PathCreateFromUrlW(m_strUri.c_str(), pszPath, pcch, 0);
  });
  // A URL too long for the conversion keeps its path part as local path; the
  // host still decides whether that path is on this machine.
  m_strLocalPath = path ? TextFromUtf8Bytes(*path) : m_strPath;
  m_bIsLocal = IsLocalHost();
  if (m_bIsLocal) MoveDriveToFirstSegment();
  m_bIsUNC = PathIsUNCW(m_strLocalPath.c_str());
}

// "file:///C:/x" has the segments "/", "C:/", "x"; the drive becomes the
// first segment ("C:", "/", "x") and the path loses the "/" before it.
void CKVFUri::MoveDriveToFirstSegment() {
  if (m_vecSegments.size() < 2 || m_vecSegments[0] != L"/" || !IsDriveSegment(m_vecSegments[1])) return;
  std::wstring strDrive = m_vecSegments[1];
  if (strDrive.back() == L'/') strDrive.pop_back();
  m_vecSegments[0] = std::move(strDrive);
  m_vecSegments[1] = L"/";
  if (!m_strPath.empty()) m_strPath.erase(0, 1);
}

bool CKVFUri::IsLocalHost() const {
  if (m_eHostType == KVFURI_HOSTNAME_IPV4) return m_strHost == L"127.0.0.1";
  return m_strHost.empty() || wcscasecmp(m_strHost.c_str(), L"localhost") == 0;
}

void CKVFUri::ApplyPort(bool bHasPort, unsigned uPort) {
  const LONG lDefault = DefaultPort(m_strScheme);
  if (bHasPort) {
    m_lPort = static_cast<LONG>(uPort);
    m_bIsDefaultPort = lDefault >= 0 && m_lPort == lDefault;
  } else {
    m_lPort = lDefault;
    m_bIsDefaultPort = true;
  }
  m_strAuthority = m_strHost;
  if (m_lPort >= 0 && !m_bIsDefaultPort) m_strAuthority += L":" + std::to_wstring(m_lPort);
}
