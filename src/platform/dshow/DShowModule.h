// Loads the video engine on demand: the module of the product family's
// filters (libTarnFilters.so), which brings the DirectShow module
// (libkvdshow.so) and GStreamer with it. Both are looked for next to the
// module that holds this code, then on the loader's path, and stay loaded
// for the life of the process (GStreamer is never deinitialised). Once they
// are loaded, CoCreateInstance finds their classes (CLSID_FilterGraph, the
// filters).
#pragma once

#include "platform/com/ComTypes.h"

// S_OK once the modules are loaded; E_NOTIMPL when they cannot be.
HRESULT LoadDirectShowModules();
