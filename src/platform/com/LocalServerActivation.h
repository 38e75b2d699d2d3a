// Activation of classes served by a local server: the class object that a
// running server of the user registered, else the server that the registry
// names for the class, started and waited for.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Guid.h"

namespace LocalServerActivation {

// The server command or library registered for a class under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\KEY (InprocServer32, LocalServer32):
// the user's registry file first, then the machine's; empty when neither
// names one.
std::string RegisteredServer(REFCLSID rclsid, const wchar_t* pszKey);

// The class object of rclsid from a local server (see CoGetClassObject).
KV_COM_API HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

// A LocalServer32 command line split into words: blanks separate words,
// double quotes group blanks into one (a backslash before a double quote
// makes it a plain one). Empty for a line with no word or an open quote.
KV_COM_API std::vector<std::string> SplitCommandLine(const std::string& line);

}  // namespace LocalServerActivation
