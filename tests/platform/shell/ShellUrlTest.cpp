// URL texts: the is-URL test, canonicalisation and combination.
#include "platform/shell/ShellUrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns "<failed>" on error so failures show in the comparison; cch comes back as the output's
// length.
std::wstring Canonicalize(const std::wstring& strUrl, DWORD dwFlags = 0) {
  std::vector<wchar_t> buffer(INTERNET_MAX_URL_LENGTH);
  DWORD cch = static_cast<DWORD>(buffer.size());
  const HRESULT hr = UrlCanonicalizeW(strUrl.c_str(), buffer.data(), &cch, dwFlags);
  return SUCCEEDED(hr) ? std::wstring(buffer.data(), cch) : L"<failed>";
}

// Follows the pattern of Canonicalize, with a base URL and a relative reference.
std::wstring Combine(const std::wstring& strBase, const std::wstring& strRelative, DWORD dwFlags = 0) {
  std::vector<wchar_t> buffer(INTERNET_MAX_URL_LENGTH);
  DWORD cch = static_cast<DWORD>(buffer.size());
  const HRESULT hr = UrlCombineW(strBase.c_str(), strRelative.c_str(), buffer.data(), &cch, dwFlags);
  return SUCCEEDED(hr) ? std::wstring(buffer.data(), cch) : L"<failed>";
}

TEST(ShellUrl, IsUrlNeedsASchemeOfTwoCharactersAndAColon) {
  // The scheme may hold letters and +, as svn+ssh does. A leading digit, an underscore, a dot
  // before it, or a single letter, which reads as a drive such as C:, makes the text not a URL.
  struct SCase {
    const wchar_t* pszText;
    BOOL bIsUrl;
  } const cases[] = {
      {L"http://host/", TRUE}, {L"file:///tmp/x", TRUE}, {L"mailto:a@b", TRUE},  {L"svn+ssh:x", TRUE},
      {L"C:\\x.jpg", FALSE},   {L"C:/x.jpg", FALSE},     {L"/tmp/a:b", FALSE},   {L"./ab:c", FALSE},
      {L"1ab:c", FALSE},       {L"ab", FALSE},           {L"a_b:c", FALSE},      {L"", FALSE},
  };
  for (const SCase& c : cases) EXPECT_EQ(PathIsURLW(c.pszText), c.bIsUrl) << c.pszText;
  EXPECT_FALSE(PathIsURLW(nullptr));
}

TEST(ShellUrl, CanonicalizeLowersTheSchemeAndResolvesDotSegmentsOfThePathOnly) {
  // Dot segments are resolved in the path only and never past its root; a final .. leaves a
  // trailing slash. Query, fragment, an escaped %2F, the host's case and opaque URLs such as
  // mailto stay as they are, and text that is not a URL is returned unchanged.
  struct SCase {
    const wchar_t* pszIn;
    const wchar_t* pszOut;
  } const cases[] = {
      {L"HTTP://Host/A/./b/../C", L"http://Host/A/C"},
      {L"file:///a/b/../../../c", L"file:///c"},
      {L"file:///a/b/..", L"file:///a/"},
      {L"http://h/a/..?x=/./../#/../", L"http://h/?x=/./../#/../"},
      {L"http://h/a%20b/c%2F..", L"http://h/a%20b/c%2F.."},
      {L"mailto:A@B", L"mailto:A@B"},
      {L"ms-app://xxxxx/a/../b", L"ms-app://xxxxx/b"},
      {L"/not/a/url/../x", L"/not/a/url/../x"},
  };
  for (const SCase& c : cases) EXPECT_EQ(Canonicalize(c.pszIn), c.pszOut) << c.pszIn;
  // URL_DONT_SIMPLIFY keeps the dot segments, but the scheme is still lowered.
  EXPECT_EQ(Canonicalize(L"HTTP://h/a/../b", URL_DONT_SIMPLIFY), L"http://h/a/../b");
}

TEST(ShellUrl, BuffersThatAreTooSmallReportTheSizeNeeded) {
  wchar_t szSmall[8];
  DWORD cch = 8;
  EXPECT_EQ(UrlCanonicalizeW(L"http://host/", szSmall, &cch, 0), E_POINTER);
  EXPECT_EQ(cch, 13u);
  wchar_t szExact[13];
  // cch now holds 13, the exact size; after success it holds the length without the terminator,
  // 12.
  EXPECT_EQ(UrlCanonicalizeW(L"http://host/", szExact, &cch, 0), S_OK);
  EXPECT_EQ(cch, 12u);
  EXPECT_STREQ(szExact, L"http://host/");
  // A null URL is refused.
  EXPECT_EQ(UrlCanonicalizeW(nullptr, szExact, &cch, 0), E_INVALIDARG);
}

// The examples of RFC 3986, 5.4, on the base http://a/b/c/d;p?q.
TEST(ShellUrl, CombineResolvesReferencesAsRfc3986) {
  const std::wstring strBase = L"http://a/b/c/d;p?q";
  // "gg:h" has its own scheme and is taken whole, "//g" replaces the authority, and an empty
  // reference gives the base. In the last case "g;x=1/.." resolves back to c/ before y is
  // appended.
  struct SCase {
    const wchar_t* pszRelative;
    const wchar_t* pszOut;
  } const cases[] = {
      {L"gg:h", L"gg:h"},        {L"g", L"http://a/b/c/g"},         {L"./g", L"http://a/b/c/g"},
      {L"g/", L"http://a/b/c/g/"}, {L"/g", L"http://a/g"},            {L"//g", L"http://g"},
      {L"?y", L"http://a/b/c/d;p?y"}, {L"g?y", L"http://a/b/c/g?y"},  {L"#s", L"http://a/b/c/d;p?q#s"},
      {L"", L"http://a/b/c/d;p?q"}, {L"..", L"http://a/b/"},          {L"../../../g", L"http://a/g"},
      {L"g;x=1/../y", L"http://a/b/c/y"},
  };
  for (const SCase& c : cases) EXPECT_EQ(Combine(strBase, c.pszRelative), c.pszOut) << c.pszRelative;
}

TEST(ShellUrl, CombineWithoutSimplifyingKeepsDotSegmentsAndEscapesBytesOfTheReference) {
  // The reference replaces the base's last segment, and the braces are kept unescaped.
  EXPECT_EQ(Combine(L"file:///music/album/song.wma", L"AlbumArt_{1}_Large.jpg", URL_DONT_SIMPLIFY),
            L"file:///music/album/AlbumArt_{1}_Large.jpg");
  // With URL_DONT_SIMPLIFY the ".." is appended as it stands, not resolved.
  EXPECT_EQ(Combine(L"file:///music/album/song.wma", L"../x.jpg", URL_DONT_SIMPLIFY),
            L"file:///music/album/../x.jpg");
  // "é" as its UTF-8 bytes, one character each.
  EXPECT_EQ(Combine(L"file:///m/", L"Caf\u00C3\u00A9.jpg", URL_DONT_SIMPLIFY), L"file:///m/Caf%C3%A9.jpg");
  // A base with no path gets a / before the reference.
  EXPECT_EQ(Combine(L"http://h", L"x"), L"http://h/x");
  // A base with no scheme cannot be combined.
  EXPECT_EQ(Combine(L"/no/scheme", L"x"), L"<failed>");
}

}  // namespace
