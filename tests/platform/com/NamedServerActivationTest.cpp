// Activation of classes whose server library is not loaded: the library the
// registry file or a side-by-side manifest names, the rules a named library
// must pass, and unloading through CoFreeUnusedLibraries.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestModule.h"
#include "platform/com/ActivationContext.h"
#include "platform/com/Com.h"
#include "platform/com/WinError.h"

namespace fs = std::filesystem;

namespace {

// Each test copies this library into a fresh folder, and the registry files name that copy.
const std::string kModuleFile = "libkvcom_testmodule.so";

class NamedServerActivation : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the created folder's path.
    char pattern[] = "/tmp/kv-activation-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    m_library = m_folder / kModuleFile;
    fs::copy_file(fs::path(KV_BIN_DIR) / kModuleFile, m_library);
    // Mode 0755 keeps others from writing the copy; the cases in NamedLibrariesMustBeSafeToLoad
    // show that a library others may write is refused.
    fs::permissions(m_library, fs::perms(0755));
    // Both registry variables point into the test folder, so a test reads only the files it writes
    // there.
    setenv("KV_REGISTRY", (m_folder / "user.reg").c_str(), 1);
    setenv("KV_SYSTEM_REGISTRY", (m_folder / "machine.reg").c_str(), 1);
  }
  void TearDown() override {
    // Unloads libraries whose objects are gone. Every test must have released its objects by now,
    // or the check below fails.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(m_library)) << "the server library stayed loaded";
    fs::remove_all(m_folder);
  }

  static bool IsLoaded(const fs::path& library) {
    // RTLD_NOLOAD returns a handle only if the library is already loaded, without loading it; the
    // extra reference this adds is dropped at once.
    void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }

  // A registry file naming server as the InprocServer32 of the solitary class.
  void Register(const std::string& file, const std::string& server) const {
    // Overwrites the whole file, so each call replaces the previous registration in that file.
    std::ofstream(m_folder / file) << "Windows Registry Editor Version 5.00\n\n"
                                   << "[HKEY_CLASSES_ROOT\\CLSID\\{5B1E0F3A-64C2-4E0D-9A11-3C27805E2103}"
                                      "\\InprocServer32]\n@=\""
                                   << server << "\"\n\n";
  }

  static HRESULT CreateSolitary(CComPtr<ITestValue>& value) {
    return CoCreateInstance(CLSID_TestSolitary, nullptr, CLSCTX_INPROC_SERVER, &value);
  }

  fs::path m_folder;
  fs::path m_library;
};

TEST_F(NamedServerActivation, RegistryNamesTheLibraryAndItUnloadsWhenUnused) {
  Register("user.reg", m_library.string());
  ASSERT_FALSE(IsLoaded(m_library));
  CComPtr<ITestValue> value;
  ASSERT_EQ(CreateSolitary(value), S_OK);
  LONG l = 0;
  EXPECT_EQ(value->GetValue(&l), S_OK);
  EXPECT_EQ(l, 8);
  EXPECT_TRUE(IsLoaded(m_library));
  CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(m_library)) << "freed while an object lives";
  value.Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(m_library));
  // Asked again, it is loaded again.
  ASSERT_EQ(CreateSolitary(value), S_OK);
  value.Release();
}

TEST_F(NamedServerActivation, TheMachinesRegistryComesAfterTheUsers) {
  Register("machine.reg", m_library.string());
  CComPtr<ITestValue> value;
  EXPECT_EQ(CreateSolitary(value), S_OK);
  value.Release();
  CoFreeUnusedLibraries();
  // Now the user's file names a missing library. The error shows the user's entry is read first,
  // even though the machine's entry still names a working one.
  Register("user.reg", (m_folder / "missing.so").string());
  EXPECT_EQ(CreateSolitary(value), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}

// What a registry file may make a client load.
TEST_F(NamedServerActivation, NamedLibrariesMustBeSafeToLoad) {
  const fs::path open = m_folder / "open";
  fs::create_directory(open);
  fs::copy_file(m_library, open / kModuleFile);
  // Any user may write this folder, which is the situation the E_ACCESSDENIED case for the file
  // inside it stands for.
  fs::permissions(open, fs::perms(0777));
  fs::create_symlink(open / kModuleFile, m_folder / "link.so");
  const fs::path writable = m_folder / "writable.so";
  fs::copy_file(m_library, writable);
  fs::permissions(writable, fs::perms(0666));
  std::ofstream(m_folder / "text.so") << "not a library\n";
  fs::permissions(m_folder / "text.so", fs::perms(0644));
  ASSERT_EQ(mkfifo((m_folder / "fifo.so").c_str(), 0644), 0);
  fs::create_directory(m_folder / "folder.so");
  // Paths that are not absolute give CO_E_BAD_PATH and an absent file gives module-not-found. An
  // unsafe location or a non-regular file gives E_ACCESSDENIED, and a file that loads but is no
  // server gives CO_E_ERRORINDLL.
  const struct {
    std::string path;
    HRESULT expected;
  } cases[] = {
      {kModuleFile, CO_E_BAD_PATH},
      {"./" + kModuleFile, CO_E_BAD_PATH},
      {(m_folder / "missing.so").string(), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {(open / kModuleFile).string(), E_ACCESSDENIED},          // a folder anybody may write
      {(m_folder / "link.so").string(), E_ACCESSDENIED},        // a link into that folder
      {writable.string(), E_ACCESSDENIED},                      // a file anybody may write
      {(m_folder / "fifo.so").string(), E_ACCESSDENIED},
      {(m_folder / "folder.so").string(), E_ACCESSDENIED},
      {(m_folder / "text.so").string(), CO_E_ERRORINDLL},
      {(fs::path(KV_BIN_DIR) / "libkvcom.so").string(), CO_E_ERRORINDLL},  // no DllGetClassObject
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Register("user.reg", c.path);
    CComPtr<ITestValue> value;
    EXPECT_EQ(CreateSolitary(value), c.expected);
    // A failed creation must leave the out pointer empty.
    EXPECT_TRUE(!value);
    // Refused paths, including the link into the open folder, must not have loaded the library
    // behind them.
    EXPECT_FALSE(IsLoaded(open / kModuleFile));
  }
}

TEST_F(NamedServerActivation, AManifestNamesTheLibrarySideBySide) {
  std::ofstream(m_folder / "app.manifest")
      << "<?xml version=\"1.0\"?>\n<assembly manifestVersion=\"1.0\">\n"
         "<dependency><dependentAssembly><assemblyIdentity name=\"TestAssembly\"/></dependentAssembly></dependency>\n"
         "</assembly>\n";
  fs::create_directory(m_folder / "TestAssembly");
  // The library moves into the assembly's folder, and m_library follows it so that TearDown checks
  // the moved file.
  fs::rename(m_library, m_folder / "TestAssembly" / kModuleFile);
  m_library = m_folder / "TestAssembly" / kModuleFile;
  // The file element uses a name that differs from the library's name on disk, yet the creation
  // under the active context below succeeds.
  std::ofstream(m_folder / "TestAssembly" / "TestAssembly.manifest")
      << "<?xml version=\"1.0\"?>\n<assembly manifestVersion=\"1.0\">\n"
         "<assemblyIdentity name=\"TestAssembly\" version=\"1.0.0.0\"/>\n"
         "<file name=\"kvcom_testmodule.dll\">\n"
         "  <comClass clsid=\"{5b1e0f3a-64c2-4e0d-9a11-3c27805e2103}\" threadingModel=\"Free\"/>\n"
         "</file>\n</assembly>\n";

  CComPtr<ITestValue> value;
  // With no context active and no registry file, the class is not found.
  EXPECT_EQ(CreateSolitary(value), REGDB_E_CLASSNOTREG);
  const std::wstring source = (m_folder / "app.manifest").wstring();
  // The members are the structure size, the flags, and the manifest path.
  const ACTCTXW context{sizeof(ACTCTXW), 0, source.c_str()};
  HANDLE hContext = CreateActCtxW(&context);
  ASSERT_NE(hContext, INVALID_HANDLE_VALUE);
  ULONG_PTR cookie = 0;
  ASSERT_TRUE(ActivateActCtx(hContext, &cookie));
  EXPECT_EQ(CreateSolitary(value), S_OK);
  EXPECT_TRUE(DeactivateActCtx(0, cookie));
  // The cookie is spent after one deactivation, so a second deactivation fails.
  EXPECT_FALSE(DeactivateActCtx(0, cookie));
  ReleaseActCtx(hContext);
  value.Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(CreateSolitary(value), REGDB_E_CLASSNOTREG) << "the context still counts after deactivation";
}

TEST_F(NamedServerActivation, WhatIsNoManifestMakesNoContext) {
  // Truncated XML, a well-formed document whose root is not assembly, and a file that does not
  // exist must each fail.
  std::ofstream(m_folder / "bad.manifest") << "<assembly><file name=";
  std::ofstream(m_folder / "other.manifest") << "<?xml version=\"1.0\"?><notAnAssembly/>";
  for (const char* name : {"bad.manifest", "other.manifest", "missing.manifest"}) {
    const std::wstring source = (m_folder / name).wstring();
    const ACTCTXW context{sizeof(ACTCTXW), 0, source.c_str()};
    EXPECT_EQ(CreateActCtxW(&context), INVALID_HANDLE_VALUE) << name;
  }
  // A null description is refused the same way.
  EXPECT_EQ(CreateActCtxW(nullptr), INVALID_HANDLE_VALUE);
}

}  // namespace
