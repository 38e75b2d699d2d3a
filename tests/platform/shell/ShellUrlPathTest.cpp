// Local paths to file URLs and back.
#include "platform/shell/ShellUrlPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/shell/ShellUrl.h"

namespace {

// cch goes in as the buffer size and comes back as the URL's length, which sizes the result. pHr
// lets a caller see S_FALSE, which SUCCEEDED also accepts.
std::wstring UrlFromPath(const std::wstring& strPath, HRESULT* pHr = nullptr) {
  std::vector<wchar_t> buffer(INTERNET_MAX_URL_LENGTH);
  DWORD cch = static_cast<DWORD>(buffer.size());
  const HRESULT hr = UrlCreateFromPathW(strPath.c_str(), buffer.data(), &cch, 0);
  if (pHr) *pHr = hr;
  return SUCCEEDED(hr) ? std::wstring(buffer.data(), cch) : L"<failed>";
}

std::wstring PathFromUrl(const std::wstring& strUrl) {
  // cch comes back as the path's length, which sizes the returned string.
  std::vector<wchar_t> buffer(1820);
  DWORD cch = static_cast<DWORD>(buffer.size());
  const HRESULT hr = PathCreateFromUrlW(strUrl.c_str(), buffer.data(), &cch, 0);
  return SUCCEEDED(hr) ? std::wstring(buffer.data(), cch) : L"<failed>";
}

TEST(ShellUrlPath, PathsBecomeEscapedFileUrlsAndComeBack) {
  // Each path must become its URL, and the URL must turn back into the same path. Space, %, ?, #,
  // backslash, brackets, braces and quotes are escaped, while the marks of the fifth case stay. A
  // //server path keeps the server as the URL's host.
  struct SCase {
    const wchar_t* pszPath;  // bytes, one character each
    const wchar_t* pszUrl;
  } const cases[] = {
      {L"/tmp/x.jpg", L"file:///tmp/x.jpg"},
      {L"/tmp/a b/Caf\u00C3\u00A9 #1.jpg", L"file:///tmp/a%20b/Caf%C3%A9%20%231.jpg"},
      {L"/tmp/100%?.jpg", L"file:///tmp/100%25%3F.jpg"},
      {L"/tmp/back\\slash[1]{2}|^`\"<>.jpg", L"file:///tmp/back%5Cslash%5B1%5D%7B2%7D%7C%5E%60%22%3C%3E.jpg"},
      {L"/tmp/keep-._~!$&'()*+,;=:@.jpg", L"file:///tmp/keep-._~!$&'()*+,;=:@.jpg"},
      {L"/tmp/\u00FF\u0001", L"file:///tmp/%FF%01"},
      {L"//server/share/a b", L"file://server/share/a%20b"},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(UrlFromPath(c.pszPath), c.pszUrl) << c.pszPath;
    EXPECT_EQ(PathFromUrl(c.pszUrl), c.pszPath) << c.pszUrl;
  }
}

TEST(ShellUrlPath, ARelativePathIsTakenAgainstTheCurrentDirectory) {
  char szDirectory[4096];
  ASSERT_NE(getcwd(szDirectory, sizeof szDirectory), nullptr);
  std::wstring strExpected = L"file://";
  // Each byte is widened through unsigned char, so bytes above 127 keep values from 128 to 255
  // instead of going negative.
  for (const char* p = szDirectory; *p; ++p) strExpected += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  // A slash is added unless the directory already ends in one, as the root does.
  if (strExpected.back() != L'/') strExpected += L'/';
  EXPECT_EQ(UrlFromPath(L"sub/x y.jpg"), strExpected + L"sub/x%20y.jpg");
}

TEST(ShellUrlPath, AUrlIsCopiedWithSFalse) {
  HRESULT hr = S_OK;
  // Text that is already a URL is copied as it stands, its space unescaped, and S_FALSE reports
  // that nothing was converted.
  EXPECT_EQ(UrlFromPath(L"http://h/a b", &hr), L"http://h/a b");
  EXPECT_EQ(hr, S_FALSE);
  // An empty path is refused.
  UrlFromPath(L"", &hr);
  EXPECT_EQ(hr, E_INVALIDARG);
}

TEST(ShellUrlPath, HostsOfThisMachineGiveLocalPathsOthersNetworkPaths) {
  struct SCase {
    const wchar_t* pszUrl;
    const wchar_t* pszPath;
  } const cases[] = {
      {L"file:///a/b", L"/a/b"},
      {L"file://localhost/a/b", L"/a/b"},
      {L"FILE://LocalHost/a/b", L"/a/b"},
      {L"file://127.0.0.1/a/b", L"/a/b"},
      {L"file://10.0.0.1/a/b", L"//10.0.0.1/a/b"},
      {L"file://server/share/x%20y", L"//server/share/x y"},
      {L"file:/a/b", L"/a/b"},
      {L"file:///", L"/"},
      {L"file:///a/b?q=1#f", L"/a/b"},
      {L"file:///a%2", L"/a%2"},
  };
  for (const SCase& c : cases) EXPECT_EQ(PathFromUrl(c.pszUrl), c.pszPath) << c.pszUrl;
}

TEST(ShellUrlPath, NonFileUrlsRelativePathsAndEscapedNulAreRefused) {
  for (const wchar_t* pszUrl : {L"http://h/a", L"file:a/b", L"file://", L"file://localhost", L"file:///etc/passwd%00.jpg", L"/a/b"}) {
    EXPECT_EQ(PathFromUrl(pszUrl), L"<failed>") << pszUrl;
  }
  // The scheme match ignores case and needs the colon directly after "file".
  EXPECT_TRUE(UrlIsFileUrlW(L"File:///x"));
  EXPECT_FALSE(UrlIsFileUrlW(L"files:///x"));
  EXPECT_FALSE(UrlIsFileUrlW(L"/x"));
}

}  // namespace
