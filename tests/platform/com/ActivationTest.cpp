/*
 * Checks COM activation against a test module that is loaded once for the whole suite. Its
 * DllCanUnloadNow and DllGetClassObject exports are also called directly. After each test,
 * TearDown requires that the module holds no locks, so a leaked object or factory fails the test
 * that leaked it. The tests cover lookup of unknown classes, the module's own answers, the rules
 * CreateInstance applies to aggregation, how class objects are cached and locked, concurrent
 * lookup, and the built-in global interface table.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "OuterObject.h"
#include "TestModule.h"
#include "platform/com/Com.h"
#include "platform/com/Stream.h"

namespace {

// A class that no loaded module provides.
constexpr CLSID kNobodysClass{0x1d2c3b4a, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x99}};

class Activation : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_module = dlopen((std::string(KV_BIN_DIR) + "/libkvcom_testmodule.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(s_module, nullptr) << dlerror();
    s_canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(s_module, "DllCanUnloadNow"));
    // A missing export is caught by SetUp in every test, because an ASSERT here only leaves this
    // function.
    s_getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(s_module, "DllGetClassObject"));
  }
  static void TearDownTestSuite() {
    // The module releases its cached class objects when it goes.
    if (s_module) dlclose(s_module);
    s_module = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(s_canUnloadNow, nullptr);
    ASSERT_NE(s_getClassObject, nullptr);
  }
  void TearDown() override { EXPECT_EQ(s_canUnloadNow(), S_OK) << "a lock of the module is left"; }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure it
  // returns a null factory, which callers check.
  static CComPtr<IClassFactory> Factory(REFCLSID clsid) {
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    return factory;
  }

  static inline void* s_module = nullptr;
  static inline LPFNCANUNLOADNOW s_canUnloadNow = nullptr;
  static inline LPFNGETCLASSOBJECT s_getClassObject = nullptr;
};

TEST_F(Activation, ClassOfNoLoadedModuleIsNotRegistered) {
  void* pv = reinterpret_cast<void*>(1);
  // The out pointer starts non-null so the test proves that a failure writes null.
  EXPECT_EQ(CoCreateInstance(kNobodysClass, nullptr, CLSCTX_ALL, IID_IUnknown, &pv), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(pv, nullptr);
  pv = reinterpret_cast<void*>(1);
  // A class known only in-process is not registered for a local server.
  EXPECT_EQ(CoGetClassObject(CLSID_TestSolitary, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, &pv),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(pv, nullptr);
}

TEST_F(Activation, CreatesClassOfLoadedModuleAndObjectLocksIt) {
  CComPtr<ITestValue> value;
  ASSERT_EQ(value.CoCreateInstance(CLSID_TestSolitary), S_OK);
  LONG l = 0;
  EXPECT_EQ(value->GetValue(&l), S_OK);
  EXPECT_EQ(l, 8);
  // A live object keeps the module locked until it is released.
  EXPECT_EQ(s_canUnloadNow(), S_FALSE);
  value.Release();
  EXPECT_EQ(s_canUnloadNow(), S_OK);
}

TEST_F(Activation, ModuleAnswersOnlyItsClasses) {
  void* pv = reinterpret_cast<void*>(1);
  // Called directly, the module answers an unknown class with CLASS_E_CLASSNOTAVAILABLE, a null
  // out pointer with E_POINTER, and an interface its class object lacks with E_NOINTERFACE.
  EXPECT_EQ(s_getClassObject(kNobodysClass, IID_IClassFactory, &pv), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(s_getClassObject(CLSID_TestSolitary, IID_IClassFactory, nullptr), E_POINTER);
  pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(s_getClassObject(CLSID_TestSolitary, IID_IStream, &pv), E_NOINTERFACE);
  EXPECT_EQ(pv, nullptr);
  // The module knows the class but not the interface: its code is passed on.
  EXPECT_EQ(CoGetClassObject(CLSID_TestSolitary, CLSCTX_INPROC_SERVER, nullptr, IID_IStream, &pv), E_NOINTERFACE);
}

struct CreateCase {
  const char* name;
  const CLSID* clsid;
  bool withOuter;
  const IID* riid;
  HRESULT expected;
};

// An outer object may only ask for IUnknown, and only from an aggregatable class. A class that
// cannot be aggregated refuses any outer.
TEST_F(Activation, ClassObjectCreateInstanceRules) {
  const CreateCase cases[] = {
      {"aggregatable, outer, IUnknown", &CLSID_TestAggregatable, true, &IID_IUnknown, S_OK},
      {"aggregatable, outer, other", &CLSID_TestAggregatable, true, &IID_ITestValue, CLASS_E_NOAGGREGATION},
      {"not aggregatable, outer, IUnknown", &CLSID_TestSolitary, true, &IID_IUnknown, CLASS_E_NOAGGREGATION},
      {"not aggregatable, outer, other", &CLSID_TestSolitary, true, &IID_ITestValue, CLASS_E_NOAGGREGATION},
      {"no outer, IUnknown", &CLSID_TestSolitary, false, &IID_IUnknown, S_OK},
      {"no outer, interface it lacks", &CLSID_TestSolitary, false, &IID_IStream, E_NOINTERFACE},
      {"FinalConstruct fails", &CLSID_TestFailing, false, &IID_ITestValue, E_ACCESSDENIED},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IClassFactory> factory = Factory(*c.clsid);
    ASSERT_TRUE(factory);
    // An outer object is made in every case, so that outer->Release() returning 0 proves no case
    // left a reference on it.
    auto* outer = new OuterObject();
    void* pv = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(c.withOuter ? outer : nullptr, *c.riid, &pv), c.expected);
    // pv is null exactly when creation failed.
    EXPECT_EQ(pv == nullptr, FAILED(c.expected));
    if (pv) static_cast<IUnknown*>(pv)->Release();
    EXPECT_EQ(outer->Release(), 0u);
    factory.Release();
    EXPECT_EQ(s_canUnloadNow(), S_OK) << "a half-made or released object kept a lock";
  }
  CComPtr<IClassFactory> factory = Factory(CLSID_TestSolitary);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(Activation, AggregatedObjectAnswersForItsOuterObject) {
  auto* outer = new OuterObject();
  ASSERT_EQ(CoCreateInstance(CLSID_TestAggregatable, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer->m_pInner)),
            S_OK);
  // Refs of 1 is the outer object's own reference.
  EXPECT_EQ(outer->Refs(), 1u) << "the inner object must not hold its outer object";
  CComPtr<ITestValue> value;
  ASSERT_EQ(outer->QueryInterface(IID_ITestValue, reinterpret_cast<void**>(&value)), S_OK);
  // An interface obtained through the outer object counts on the outer object.
  EXPECT_EQ(outer->Refs(), 2u) << "the inner interface counts on the outer object";
  CComPtr<IUnknown> identity;
  ASSERT_EQ(value->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  // The inner interface's IUnknown is the outer object, which is the identity rule of aggregation.
  EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(outer));
  LONG l = 0;
  EXPECT_EQ(value->GetValue(&l), S_OK);
  EXPECT_EQ(l, 7);
  identity.Release();
  value.Release();
  // Still locked because m_pInner holds the inner object until the outer object goes.
  EXPECT_EQ(s_canUnloadNow(), S_FALSE);
  EXPECT_EQ(outer->Release(), 0u);
}

// Both lookups return the same cached class object. Holding it locks the module, LockServer(TRUE)
// keeps the lock after release, and LockServer(FALSE) removes it.
TEST_F(Activation, ClassObjectIsKeptAndLocksModuleWhileAClientHoldsIt) {
  CComPtr<IClassFactory> first = Factory(CLSID_TestAggregatable);
  CComPtr<IClassFactory> second = Factory(CLSID_TestAggregatable);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(s_canUnloadNow(), S_FALSE);
  first.Release();
  EXPECT_EQ(s_canUnloadNow(), S_FALSE);
  EXPECT_EQ(second->LockServer(TRUE), S_OK);
  second.Release();
  EXPECT_EQ(s_canUnloadNow(), S_FALSE) << "LockServer keeps the module";
  CComPtr<IClassFactory> again = Factory(CLSID_TestAggregatable);
  EXPECT_EQ(again->LockServer(FALSE), S_OK);
  again.Release();
  EXPECT_EQ(s_canUnloadNow(), S_OK);
}

// Eight threads ask at once. All must receive the same object, and each releases the reference it
// got.
TEST_F(Activation, ThreadsAskingAtOnceGetTheSameClassObject) {
  constexpr int kThreads = 8;
  std::vector<IClassFactory*> got(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&got, i] {
      CoGetClassObject(CLSID_TestFailing, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                       reinterpret_cast<void**>(&got[i]));
    });
  for (std::thread& t : threads) t.join();
  for (IClassFactory* p : got) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, got[0]);
  }
  for (IClassFactory* p : got) p->Release();
}

// Two creations of the global interface table return the same object.
TEST_F(Activation, GlobalInterfaceTableIsABuiltInClass) {
  CComPtr<IGlobalInterfaceTable> a, b;
  ASSERT_EQ(a.CoCreateInstance(CLSID_StdGlobalInterfaceTable), S_OK);
  ASSERT_EQ(b.CoCreateInstance(CLSID_StdGlobalInterfaceTable), S_OK);
  EXPECT_EQ(a.Get(), b.Get());
}

}  // namespace
