// The entry points an in-process server module exports, found by name with
// dlsym. A module defines the ones it has; these declarations give them C
// names and export them.
#pragma once

#include "platform/com/Guid.h"

extern "C" {
KV_COM_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
KV_COM_API HRESULT DllCanUnloadNow();
KV_COM_API HRESULT DllRegisterServer();
KV_COM_API HRESULT DllUnregisterServer();
KV_COM_API HRESULT DllInstall(BOOL bInstall, LPCWSTR pszCmdLine);
}
