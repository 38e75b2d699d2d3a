// In-process activation finds a server module whose symbols are listed only
// in the System V hash table (linked with --hash-style=sysv), as it finds
// those with the GNU one (ActivationTest): the only server loaded here.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "TestModule.h"
#include "platform/com/Com.h"

TEST(SysvHashActivation, FindsTheModuleAndCreatesItsClass) {
  void* module = dlopen((std::string(KV_BIN_DIR) + "/libkvcom_testmodule_sysv.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  {
    CComPtr<ITestValue> value;
    ASSERT_EQ(value.CoCreateInstance(CLSID_TestSolitary), S_OK);
    LONG l = 0;
    EXPECT_EQ(value->GetValue(&l), S_OK);
    EXPECT_EQ(l, 8);
  }
  dlclose(module);
  CComPtr<ITestValue> value;
  EXPECT_EQ(value.CoCreateInstance(CLSID_TestSolitary), REGDB_E_CLASSNOTREG) << "the module is gone";
}
