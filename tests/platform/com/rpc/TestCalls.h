// The interface the transport tests call across processes, with its
// proxy/stub class (in libkvcom_rpc_testps.so, which the tests link).
#pragma once

#include "platform/com/Stream.h"
#include "platform/com/Unknown.h"

inline constexpr IID IID_ITestCalls{0x7c2a4e10, 0x1b3d, 0x4f5e, {0x8a, 0x9b, 0x0c, 0x1d, 0x2e, 0x3f, 0x40, 0x01}};
inline constexpr CLSID CLSID_TestCallsPS{0x7c2a4e10, 0x1b3d, 0x4f5e, {0x8a, 0x9b, 0x0c, 0x1d, 0x2e, 0x3f, 0x40, 0x02}};

enum TESTSIZE : SHORT { TESTSIZE_SMALL = 64, TESTSIZE_LARGE = 256 };
enum TESTSOURCE : LONG { TESTSOURCE_NONE = 0, TESTSOURCE_FLAGGED = 7 };

struct ITestCalls : IUnknown {
  static constexpr const IID& kIID = IID_ITestCalls;
  // *pbstrOut: bstrIn with "!" appended (null stays null); *plOut: lIn plus
  // eSize; *peOut: TESTSOURCE_FLAGGED when bFlag is VARIANT_TRUE.
  virtual HRESULT Echo(BSTR bstrIn, LONG lIn, VARIANT_BOOL bFlag, TESTSIZE eSize, BSTR* pbstrOut, LONG* plOut,
                       TESTSOURCE* peOut) = 0;
  // A stream of pIn's bytes (from its position) in reverse order.
  virtual HRESULT Reverse(IStream* pIn, IStream** ppOut) = 0;
  // Writes its out-parameters, then fails with E_FAIL.
  virtual HRESULT Fail(BSTR* pbstrOut, LONG* plOut) = 0;
  // Tells the test it has been entered, then waits until the test lets it go.
  virtual HRESULT Block() = 0;
  // Ends the server's process in the middle of the call.
  virtual HRESULT Die() = 0;

 protected:
  ~ITestCalls() = default;
};
