// Which library files the runtime loads to serve a class named in the
// registry or a manifest. Those files are only text naming a path, and a
// client must not be made to run code that someone else could have put
// there: the file must be an absolute path to a regular file (links
// followed) owned by the user or by root and writable by nobody else, in a
// folder of which the same holds.
#pragma once

#include <string>

#include "platform/com/ComTypes.h"

namespace ServerPathPolicy {

// S_OK with *pResolved the file's real path; CO_E_BAD_PATH for a path that
// is not absolute, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) for one that names
// nothing, E_ACCESSDENIED for a file or folder that fails the rules.
HRESULT Check(const std::string& path, std::string* pResolved);

}  // namespace ServerPathPolicy
