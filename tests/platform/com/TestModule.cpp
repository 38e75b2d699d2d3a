// A small in-process server written on the framework, for activation tests.
#include "TestModule.h"

#include <array>

#include "platform/com/Com.h"
#include "platform/com/DllEntry.h"

namespace {

// Each instantiation is a separate class whose GetValue reports its template argument; the object
// map uses 7 and 8, and 9 through CTestFailing.
template <LONG kValue>
class CTestValue : public ITestValue, public CComObjectRootEx {
 public:
  // Interface lookup is handed to QueryInterfaceFor with ITestValue as the listed interface.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) { return QueryInterfaceFor<ITestValue>(this, riid, ppv); }
  HRESULT GetValue(LONG* plValue) override {
    // A null out-pointer gets E_POINTER and nothing is written.
    if (!plValue) return E_POINTER;
    *plValue = kValue;
    return S_OK;
  }
};

class CTestFailing : public CTestValue<9> {
 public:
  // Construction is refused, so activating CLSID_TestFailing reports E_ACCESSDENIED.
  HRESULT FinalConstruct() { return E_ACCESSDENIED; }
};

// The Aggregation argument decides per class whether an outer unknown is accepted; the array's
// size of three is deduced.
const std::array kObjectMap{
    ObjectMapEntryFor<CTestValue<7>, Aggregation::Allowed>(CLSID_TestAggregatable),
    ObjectMapEntryFor<CTestValue<8>, Aggregation::NotAllowed>(CLSID_TestSolitary),
    ObjectMapEntryFor<CTestFailing, Aggregation::NotAllowed>(CLSID_TestFailing),
};

CAtlDllModule g_module(kObjectMap);

}  // namespace

// C linkage keeps the exported name unmangled so activation can look it up in the loaded module.
extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return g_module.DllGetClassObject(rclsid, riid, ppv);
}

extern "C" HRESULT DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }
