// The shell's known folders, resolved for a user: the per-user local
// application data (the XDG data home) and the application data common to
// all users.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/com/ComTypes.h"

namespace ShellFolders {

// Folder ids (the shell's CSIDL values).
inline constexpr int CSIDL_LOCAL_APPDATA = 28;   // $XDG_DATA_HOME, else ~/.local/share
inline constexpr int CSIDL_COMMON_APPDATA = 35;  // /var/lib

// What a security token handle points to for the shell: the user it names.
struct SUserToken {
  uid_t uid;
};

// The path of folder nFolder for the user of hToken (a SUserToken*), without
// a trailing "/". A null token, or one naming the process's own (effective)
// user, resolves that user's folders and honours XDG_DATA_HOME and HOME;
// another user's folders come from the password database. E_INVALIDARG for an
// unknown folder id; HRESULT_FROM_WIN32(ERROR_NO_SUCH_USER) when the user has
// no entry.
HRESULT GetFolderPath(int nFolder, void* hToken, std::wstring& strPath);

}  // namespace ShellFolders
