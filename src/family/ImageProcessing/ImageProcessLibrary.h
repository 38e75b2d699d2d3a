// The library's module (libImageProcess.so, with libvips and libexif), as
// its clients reach it: opened at the first object created, and kept.
#pragma once

#include "platform/com/Unknown.h"

namespace ImageProcess {

inline constexpr const char* kImageProcessModuleFileName = "libImageProcess.so";
inline constexpr const char* kCreateInstanceName = "ImageProcessCreateInstance";
using PFN_CreateInstance = HRESULT (*)(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                       void** ppv);

}  // namespace ImageProcess
