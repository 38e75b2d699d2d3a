// Known folders of the calling user and of other users.
#include "platform/shell/ShellFolders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or unsets a variable for one test and puts the old value back.
class CScopedEnvironment {
 public:
  // Records any current value first, since setenv and unsetenv overwrite it; a null pszValue
  // unsets the variable instead of setting it to an empty string.
  CScopedEnvironment(const char* pszName, const char* pszValue) : m_pszName(pszName) {
    if (const char* pszOld = std::getenv(pszName)) m_strOld = pszOld;
    if (pszValue) {
      setenv(pszName, pszValue, 1);
    } else {
      unsetenv(pszName);
    }
  }
  // Puts back the saved value, or unsets the variable if it was absent at construction, so one
  // case's settings do not carry into the next.
  ~CScopedEnvironment() {
    if (m_strOld) {
      setenv(m_pszName, m_strOld->c_str(), 1);
    } else {
      unsetenv(m_pszName);
    }
  }

 private:
  // The pointer is kept, not the text, so the name must outlive the object; the tests pass string
  // literals.
  const char* m_pszName;
  std::optional<std::string> m_strOld;
};

// Copies each char into one wide character, with no UTF-8 decoding.
std::wstring Widen(const std::string& str) { return std::wstring(str.begin(), str.end()); }

// Returns the marker "<failed>" when the HRESULT fails, so a failure shows as a mismatch against
// the expected path.
std::wstring LocalAppData(void* hToken) {
  std::wstring strPath;
  const HRESULT hr = ShellFolders::GetFolderPath(ShellFolders::CSIDL_LOCAL_APPDATA, hToken, strPath);
  return SUCCEEDED(hr) ? strPath : L"<failed>";
}

TEST(ShellFolders, LocalAppDataOfTheCallingUserFollowsXdgDataHomeThenHome) {
  // A token for the effective user, which must give the same folder as a null token.
  ShellFolders::SUserToken self{geteuid()};
  // XDG_DATA_HOME is used when it is absolute, with its trailing slash dropped. When it is unset,
  // empty or relative, HOME plus ".local/share" is used instead, and a HOME of "/home/u/" or "/"
  // adds no doubled slash.
  struct SCase {
    const char* pszDataHome;
    const char* pszHome;
    const wchar_t* pszExpected;
  } const cases[] = {
      {"/data/home/", "/home/u", L"/data/home"},
      {nullptr, "/home/u", L"/home/u/.local/share"},
      {"", "/home/u/", L"/home/u/.local/share"},
      {"relative/ignored", "/home/u", L"/home/u/.local/share"},
      {nullptr, "/", L"/.local/share"},
  };
  for (const SCase& c : cases) {
    // Both variables are restored at the end of each iteration, HOME first because it was declared
    // last.
    CScopedEnvironment dataHome("XDG_DATA_HOME", c.pszDataHome);
    CScopedEnvironment home("HOME", c.pszHome);
    EXPECT_EQ(LocalAppData(nullptr), c.pszExpected) << (c.pszDataHome ? c.pszDataHome : "(unset)");
    EXPECT_EQ(LocalAppData(&self), c.pszExpected);
  }
}

TEST(ShellFolders, WithoutHomeTheCallingUserComesFromThePasswordDatabase) {
  const passwd* pEntry = getpwuid(geteuid());
  ASSERT_NE(pEntry, nullptr);
  CScopedEnvironment dataHome("XDG_DATA_HOME", nullptr);
  CScopedEnvironment home("HOME", nullptr);
  const std::string strHome = pEntry->pw_dir;
  // With HOME unset, the directory comes from the password entry; a root of "/" is mapped to an
  // empty prefix so the result is "/.local/share" and not "//.local/share".
  EXPECT_EQ(LocalAppData(nullptr), Widen((strHome == "/" ? "" : strHome) + "/.local/share"));
}

TEST(ShellFolders, AnotherUsersTokenIgnoresThisProcesssEnvironment) {
  const passwd* pEntry = getpwnam("nobody");
  if (!pEntry || pEntry->pw_uid == geteuid()) GTEST_SKIP() << "no second user on this machine";
  const std::string strHome = pEntry->pw_dir;
  ShellFolders::SUserToken other{pEntry->pw_uid};
  // Set to a value that would change the result if it were read; the expected value is the other
  // user's home from the password database.
  CScopedEnvironment dataHome("XDG_DATA_HOME", "/data/home");
  EXPECT_EQ(LocalAppData(&other), Widen(strHome + "/.local/share"));
}

TEST(ShellFolders, UnknownUsersAndFoldersFail) {
  // Counts up from a high uid until getpwuid finds no entry, so the token names no existing user.
  uid_t unused = 0x7ffffff0;
  while (getpwuid(unused)) ++unused;
  ShellFolders::SUserToken nobody{unused};
  std::wstring strPath;
  // An unknown user makes the lookup fail with a Win32-derived code; no folder is produced for it.
  EXPECT_EQ(ShellFolders::GetFolderPath(ShellFolders::CSIDL_LOCAL_APPDATA, &nobody, strPath),
            HRESULT_FROM_WIN32(1317));
  // A folder id outside the accepted set is refused with E_INVALIDARG.
  EXPECT_EQ(ShellFolders::GetFolderPath(5, nullptr, strPath), E_INVALIDARG);
}

TEST(ShellFolders, CommonAppDataIsVarLibForEveryone) {
  std::wstring strPath;
  // The uid may have no password entry, yet S_OK is expected: the common folder does not depend on
  // the token.
  ShellFolders::SUserToken other{12345};
  EXPECT_EQ(ShellFolders::GetFolderPath(ShellFolders::CSIDL_COMMON_APPDATA, &other, strPath), S_OK);
  EXPECT_EQ(strPath, L"/var/lib");
}

}  // namespace
