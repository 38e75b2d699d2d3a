/*
 * URL functions that split text into parts with ShellUrlParts, edit the parts, compose them back
 * and copy the result into the caller's buffer. Canonicalising lowers the scheme and, unless told
 * not to, removes dot segments from an absolute path. Combining escapes the reference's non-ASCII
 * characters, resolves a reference without a scheme against the base part by part, and then
 * simplifies the resulting path.
 */
#include "platform/shell/ShellUrl.h"

#include "platform/shell/ShellUrlParts.h"

using ShellUrlParts::SUrlParts;

namespace {

std::wstring EscapeNonAscii(LPCWSTR pszText) {
  std::wstring strOut;
  for (const wchar_t* p = pszText; *p; ++p) {
    // ASCII passes through; each wider character goes to AppendEscaped, so L"\xE9" becomes "%E9".
    if (static_cast<std::uint32_t>(*p) < 0x80) {
      strOut += *p;
    } else {
      ShellUrlParts::AppendEscaped(strOut, *p);
    }
  }
  return strOut;
}

// The path of a relative reference merged with the base's path: the base's
// last segment is replaced.
std::wstring MergePaths(const SUrlParts& base, const std::wstring& strRelativePath) {
  if (base.authority && base.path.empty()) return L"/" + strRelativePath;
  const std::size_t slash = base.path.rfind(L'/');
  // A base path without "/" contributes nothing, and the reference's path stands alone.
  if (slash == std::wstring::npos) return strRelativePath;
  // Everything up to and including the base's last "/" is kept: "/a/b" with "c" gives "/a/c".
  return base.path.substr(0, slash + 1) + strRelativePath;
}

// The target of a reference without a scheme of its own.
SUrlParts ResolveAgainst(const SUrlParts& base, const SUrlParts& relative) {
  SUrlParts target;
  target.scheme = base.scheme;
  if (relative.authority) {
    target.authority = relative.authority;
    target.path = relative.path;
    target.query = relative.query;
  } else if (relative.path.empty()) {
    target.authority = base.authority;
    target.path = base.path;
    target.query = relative.query ? relative.query : base.query;
  } else {
    target.authority = base.authority;
    target.path = relative.path.starts_with(L'/') ? relative.path : MergePaths(base, relative.path);
    target.query = relative.query;
  }
  // The fragment always comes from the reference, even when it has none.
  target.fragment = relative.fragment;
  return target;
}

}  // namespace

BOOL PathIsURLW(LPCWSTR pszPath) { return pszPath && ShellUrlParts::SchemeLength(pszPath) > 0 ? TRUE : FALSE; }

HRESULT UrlCanonicalizeW(LPCWSTR pszUrl, LPWSTR pszCanonicalized, DWORD* pcchCanonicalized, DWORD dwFlags) {
  if (!pszUrl) return E_INVALIDARG;
  SUrlParts parts = ShellUrlParts::Split(pszUrl);
  // Text without a scheme is only split and recomposed, which leaves it unchanged.
  if (parts.scheme) {
    parts.scheme = ShellUrlParts::LowerAscii(*parts.scheme);
    if (!(dwFlags & URL_DONT_SIMPLIFY) && parts.path.starts_with(L'/')) {
      parts.path = ShellUrlParts::RemoveDotSegments(parts.path);
    }
  }
  return ShellUrlParts::CopyOut(ShellUrlParts::Compose(parts), pszCanonicalized, pcchCanonicalized);
}

HRESULT UrlCombineW(LPCWSTR pszBase, LPCWSTR pszRelative, LPWSTR pszCombined, DWORD* pcchCombined, DWORD dwFlags) {
  if (!pszBase || !pszRelative) return E_INVALIDARG;
  const SUrlParts base = ShellUrlParts::Split(pszBase);
  // Only the reference is escaped; the base is split as given.
  const SUrlParts relative = ShellUrlParts::Split(EscapeNonAscii(pszRelative));
  if (!relative.scheme && !base.scheme) return E_INVALIDARG;
  // A reference with its own scheme replaces the base completely and is not merged with it.
  SUrlParts target = relative.scheme ? relative : ResolveAgainst(base, relative);
  // Here any path is simplified, not only an absolute one as in UrlCanonicalizeW.
  if (!(dwFlags & URL_DONT_SIMPLIFY)) target.path = ShellUrlParts::RemoveDotSegments(target.path);
  return ShellUrlParts::CopyOut(ShellUrlParts::Compose(target), pszCombined, pcchCombined);
}
