// The classes of the test server module (libkvcom_testmodule.so).
#pragma once

#include "platform/com/Unknown.h"

inline constexpr IID IID_ITestValue{0x5b1e0f3a, 0x64c2, 0x4e0d, {0x9a, 0x11, 0x3c, 0x27, 0x80, 0x5e, 0x21, 0x01}};

struct ITestValue : IUnknown {
  static constexpr const IID& kIID = IID_ITestValue;
  virtual HRESULT GetValue(LONG* plValue) = 0;

 protected:
  ~ITestValue() = default;
};

// Aggregatable; GetValue gives 7.
inline constexpr CLSID CLSID_TestAggregatable{0x5b1e0f3a, 0x64c2, 0x4e0d, {0x9a, 0x11, 0x3c, 0x27, 0x80, 0x5e, 0x21, 0x02}};
// Not aggregatable; GetValue gives 8.
inline constexpr CLSID CLSID_TestSolitary{0x5b1e0f3a, 0x64c2, 0x4e0d, {0x9a, 0x11, 0x3c, 0x27, 0x80, 0x5e, 0x21, 0x03}};
// FinalConstruct fails with E_ACCESSDENIED.
inline constexpr CLSID CLSID_TestFailing{0x5b1e0f3a, 0x64c2, 0x4e0d, {0x9a, 0x11, 0x3c, 0x27, 0x80, 0x5e, 0x21, 0x04}};
