/*
 * Resolves the shell's local and common application-data folders to wide paths. GetFolderPath
 * dispatches on the folder id. The local folder of the process's own effective user comes from
 * XDG_DATA_HOME, then HOME plus "/.local/share", then the password database; for any other user it
 * always comes from the password database. Trailing separators are trimmed from the result.
 */
#include "platform/shell/ShellFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/system/SystemError.h"
#include "platform/system/TextConversion.h"

namespace ShellFolders {
namespace {

constexpr DWORD kErrorNoSuchUser = 1317;
constexpr char kDataHomeBelowHome[] = "/.local/share";
constexpr char kCommonAppData[] = "/var/lib";

// The value of an environment variable when it is an absolute path; the XDG
// base directory rules ignore relative ones.
const char* AbsolutePathFromEnvironment(const char* pszName) {
  const char* pszValue = std::getenv(pszName);
  return (pszValue && pszValue[0] == '/') ? pszValue : nullptr;
}

// The home folder of uid from the password database.
HRESULT HomeFromPasswordDatabase(uid_t uid, std::string& strHome) {
  long nSize = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system sets no limit, so 16384 bytes are used instead.
  std::vector<char> buffer(nSize > 0 ? static_cast<std::size_t>(nSize) : 16384);
  passwd entry{};
  passwd* pEntry = nullptr;
  int err = 0;
  // The buffer doubles on each ERANGE until the entry fits.
  while ((err = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &pEntry)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (err != 0) return HresultFromErrno(err);
  // A user without an entry leaves pEntry null, which is reported as no such user.
  if (!pEntry || !pEntry->pw_dir) return HRESULT_FROM_WIN32(kErrorNoSuchUser);
  strHome = pEntry->pw_dir;
  return S_OK;
}

// "/a//b/" is "/a//b"; "/" stays.
void TrimTrailingSeparators(std::string& strPath) {
  while (strPath.size() > 1 && strPath.back() == '/') strPath.pop_back();
}

// The XDG data home below a home folder.
std::string DataHomeBelow(std::string strHome) {
  TrimTrailingSeparators(strHome);
  // Clearing a root home avoids a doubled separator: "/" gives "/.local/share", and "/home/u/"
  // gives "/home/u/.local/share".
  if (strHome == "/") strHome.clear();
  return strHome + kDataHomeBelowHome;
}

HRESULT LocalAppData(void* hToken, std::string& strFolder) {
  const uid_t self = geteuid();
  const uid_t uid = hToken ? static_cast<const SUserToken*>(hToken)->uid : self;
  // Only the process's own user honours the environment, because another user's variables are not
  // visible here.
  if (uid == self) {
    if (const char* pszDataHome = AbsolutePathFromEnvironment("XDG_DATA_HOME")) {
      strFolder = pszDataHome;
      return S_OK;
    }
    if (const char* pszHome = AbsolutePathFromEnvironment("HOME")) {
      strFolder = DataHomeBelow(pszHome);
      return S_OK;
    }
  }
  std::string strHome;
  // This is also reached for the own user when neither variable holds an absolute path.
  const HRESULT hr = HomeFromPasswordDatabase(uid, strHome);
  if (SUCCEEDED(hr)) strFolder = DataHomeBelow(strHome);
  return hr;
}

}  // namespace

HRESULT GetFolderPath(int nFolder, void* hToken, std::wstring& strPath) {
  std::string strFolder;
  HRESULT hr = S_OK;
  switch (nFolder) {
    case CSIDL_LOCAL_APPDATA: hr = LocalAppData(hToken, strFolder); break;
    case CSIDL_COMMON_APPDATA: strFolder = kCommonAppData; break;
    // An unknown id returns before strPath is touched.
    default: return E_INVALIDARG;
  }
  if (FAILED(hr)) return hr;
  // For example, XDG_DATA_HOME="/data/" gives "/data".
  TrimTrailingSeparators(strFolder);
  strPath = WideFromUtf8(strFolder);
  return S_OK;
}

}  // namespace ShellFolders
