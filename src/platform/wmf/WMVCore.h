// The Windows Media Format runtime module as the component loads it: a
// caller that reads Windows Media files opens the module for as long as it
// needs it (LoadWMVCoreLibrary / FreeWMVCoreLibrary, counted by the loader)
// and creates readers with WMCreateSyncReader.
//
// The module (libwmvcore.so) is looked for next to the module that holds
// this code, then on the loader's search path. Once opened it stays mapped
// for the life of the process, as a delay-loaded library does: the readers it
// made and TagLib, a C++ library with static state, are never unmapped under
// their users.
#pragma once

#include <string>

#include "platform/wmf/Wmsdk.h"

// The module's handle (the loader's, as dlopen gives it) with one more
// reference, or null when the module is not installed.
void* LoadWMVCoreLibrary();
// Gives back one reference of LoadWMVCoreLibrary; null does nothing.
void FreeWMVCoreLibrary(void* hModule);

// A new synchronous reader (the module's export of the same name).
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when the module is not installed.
HRESULT WMCreateSyncReader(IUnknown* pUnkCert, DWORD dwRights, IWMSyncReader** ppSyncReader);

// For tests: the module is looked for in this folder only (with its trailing
// '/'), so that a folder without it stands for a machine without the
// runtime. An empty folder restores the normal search.
void SetWMVCoreFolderForTesting(std::string folder);
