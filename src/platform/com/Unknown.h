// IUnknown, the root of every interface. Interfaces carry their identifier as
// kIID so that smart pointers and QueryInterface tables can find it.
#pragma once

#include "platform/com/Guid.h"

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown {
  static constexpr const IID& kIID = IID_IUnknown;
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Only its identity matters here: accessors may come back as VT_DISPATCH.
struct IDispatch : IUnknown {
  static constexpr const IID& kIID = IID_IDispatch;

 protected:
  ~IDispatch() = default;
};
