#include "platform/shell/ShellUrlPath.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/ShellPath.h"
#include "platform/shell/ShellUrl.h"
#include "platform/shell/ShellUrlParts.h"

namespace {

// Characters a file URL's path carries as they are.
bool IsPathCharacter(wchar_t c) {
  if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return true;
  // The NUL test is needed because wcschr also finds the set's own terminator.
  return c != L'\0' && std::wcschr(L"-._~!$&'()*+,;=:@/", c) != nullptr;
}

std::wstring EscapePath(std::wstring_view strPath) {
  std::wstring strOut;
  strOut.reserve(strPath.size());
  for (const wchar_t c : strPath) {
    if (IsPathCharacter(c)) {
      strOut += c;
    } else {
      ShellUrlParts::AppendEscaped(strOut, c);
    }
  }
  return strOut;
}

// The current directory's bytes, one character each; false when unknown.
bool CurrentDirectory(std::wstring& strDirectory) {
  std::vector<char> buffer(4096);
  // getcwd fails with ERANGE while the buffer is too short, so the loop doubles it (4096, 8192,
  // ...). Any other error gives up.
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
  strDirectory.clear();
  for (const char* p = buffer.data(); *p; ++p) strDirectory += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return true;
}

bool IsThisMachine(std::wstring_view strHost) {
  return strHost.empty() || ShellUrlParts::EqualsNoCase(strHost, L"localhost") || strHost == L"127.0.0.1";
}

}  // namespace

BOOL UrlIsFileUrlW(LPCWSTR pszUrl) {
  if (!pszUrl) return FALSE;
  const std::wstring_view strUrl(pszUrl);
  // SchemeLength is 4 only when a colon follows four scheme characters. "FILE:/x" matches, while
  // "files:" (length 5) and a bare "file" (length 0) do not.
  return ShellUrlParts::SchemeLength(strUrl) == 4 && ShellUrlParts::EqualsNoCase(strUrl.substr(0, 4), L"file")
             ? TRUE
             : FALSE;
}

HRESULT UrlCreateFromPathW(LPCWSTR pszPath, LPWSTR pszUrl, DWORD* pcchUrl, DWORD /*dwFlags*/) {
  if (!pszPath || pszPath[0] == L'\0') return E_INVALIDARG;
  if (PathIsURLW(pszPath)) {
    const HRESULT hr = ShellUrlParts::CopyOut(pszPath, pszUrl, pcchUrl);
    return SUCCEEDED(hr) ? S_FALSE : hr;
  }
  std::wstring strPath(pszPath);
  // strPath[0] exists because the empty path was refused above.
  if (strPath[0] != L'/') {
    std::wstring strDirectory;
    if (!CurrentDirectory(strDirectory)) return E_FAIL;
    if (!strDirectory.ends_with(L'/')) strDirectory += L'/';
    strPath.insert(0, strDirectory);
  }
  // "//server/share" keeps its server as the URL's host.
  const std::wstring_view strRest = PathIsUNCW(strPath.c_str()) ? std::wstring_view(strPath).substr(2) : strPath;
  return ShellUrlParts::CopyOut(L"file://" + EscapePath(strRest), pszUrl, pcchUrl);
}

HRESULT PathCreateFromUrlW(LPCWSTR pszUrl, LPWSTR pszPath, DWORD* pcchPath, DWORD /*dwFlags*/) {
  if (!UrlIsFileUrlW(pszUrl)) return E_INVALIDARG;
  const ShellUrlParts::SUrlParts parts = ShellUrlParts::Split(pszUrl);
  std::wstring strPath = ShellUrlParts::Unescape(parts.path);
  const std::wstring strHost = parts.authority ? ShellUrlParts::Unescape(*parts.authority) : std::wstring();
  if (!strPath.empty() && strPath[0] != L'/') return E_INVALIDARG;
  if (strPath.find(L'\0') != std::wstring::npos || strHost.find(L'\0') != std::wstring::npos) return E_INVALIDARG;
  if (!IsThisMachine(strHost)) {
    strPath.insert(0, L"//" + strHost);
  } else if (strPath.empty()) {
    return E_INVALIDARG;
  }
  return ShellUrlParts::CopyOut(strPath, pszPath, pcchPath);
}
