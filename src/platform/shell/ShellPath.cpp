/*
 * Shell path helpers over "/"-separated wide strings held in buffers of MAX_PATH characters. Each
 * function works in place on the caller's buffer and checks the MAX_PATH limit before it writes,
 * so a result that does not fit leaves the buffer as it was.
 */
#include "platform/shell/ShellPath.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr wchar_t kSeparator = L'/';

}  // namespace

BOOL PathIsUNCW(LPCWSTR pszPath) {
  // The second and third characters are read only after the earlier ones matched, so no read
  // passes the terminator; "//" and "///x" are not network paths.
  return pszPath && pszPath[0] == kSeparator && pszPath[1] == kSeparator && pszPath[2] != L'\0' &&
                 pszPath[2] != kSeparator
             ? TRUE
             : FALSE;
}

BOOL PathAppendW(LPWSTR pszPath, LPCWSTR pszMore) {
  if (!pszPath || !pszMore) return FALSE;
  std::wstring strResult;
  if (pszMore[0] == kSeparator) {
    strResult = pszMore;
  } else {
    strResult = pszPath;
    // "/a" plus "b" and "/a/" plus "b" both give "/a/b"; an empty path plus "b" gives "b".
    if (!strResult.empty() && strResult.back() != kSeparator && pszMore[0] != L'\0') strResult += kSeparator;
    strResult += pszMore;
  }
  // Nothing has been written yet, so a result needing the whole buffer or more fails with the
  // buffer unchanged.
  if (strResult.size() >= MAX_PATH) return FALSE;
  std::copy(strResult.begin(), strResult.end(), pszPath);
  pszPath[strResult.size()] = L'\0';
  return TRUE;
}

LPWSTR PathAddBackslashW(LPWSTR pszPath) {
  if (!pszPath) return nullptr;
  std::size_t length = std::char_traits<wchar_t>::length(pszPath);
  if (length == 0 || pszPath[length - 1] == kSeparator) return pszPath + length;
  if (length + 1 >= MAX_PATH) return nullptr;
  pszPath[length++] = kSeparator;
  pszPath[length] = L'\0';
  return pszPath + length;
}

BOOL PathRemoveFileSpecW(LPWSTR pszPath) {
  if (!pszPath || pszPath[0] == L'\0') return FALSE;
  const std::wstring_view strPath(pszPath);
  const std::size_t slash = strPath.rfind(kSeparator);
  // With no separator the whole text is one name and the path becomes empty.
  if (slash == std::wstring_view::npos) {
    pszPath[0] = L'\0';
    return TRUE;
  }
  // The root stays, and so does the server of a network path.
  const std::size_t keep = (slash == 0) ? 1 : slash;
  // "//server" keeps its server and fails; "//server/share" becomes "//server", and "/a" becomes
  // "/".
  if (PathIsUNCW(pszPath) && slash <= 1) return FALSE;
  // keep reaching the end means the path is just "/", so nothing is removed.
  if (keep >= strPath.size()) return FALSE;
  pszPath[keep] = L'\0';
  return TRUE;
}

LPCWSTR PathFindFileNameW(LPCWSTR pszPath) {
  if (!pszPath) return nullptr;
  LPCWSTR pszName = pszPath;
  for (LPCWSTR p = pszPath; *p; ++p) {
    // Only a separator followed by a real character starts a name, so "/a/b/" gives "b/" and "/"
    // gives itself.
    if (*p == kSeparator && p[1] != L'\0' && p[1] != kSeparator) pszName = p + 1;
  }
  return pszName;
}
