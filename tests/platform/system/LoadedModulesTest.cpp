/*
 * Checks how the process's loaded modules are listed, how a handle or any address inside a module
 * leads back to its path, and how the project's version note is read. CLoadedTestModule dlopens
 * one of two libraries built from the same source, one with the note and one without. The library
 * stays open for the test, so it appears in the listing. Its Marker address stands for the module
 * in the calls under test.
 */
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/system/LoadedModules.h"
#include "platform/system/ProcessInfo.h"

namespace {

// dlopen of a module of the build's bin folder, closed at the end of the test.
class CLoadedTestModule {
 public:
  explicit CLoadedTestModule(const char* pszName)
      : m_path(std::string(KV_BIN_DIR) + "/" + pszName), m_handle(::dlopen(m_path.c_str(), RTLD_NOW)) {}
  ~CLoadedTestModule() {
    if (m_handle) ::dlclose(m_handle);
  }
  CLoadedTestModule(const CLoadedTestModule&) = delete;
  CLoadedTestModule& operator=(const CLoadedTestModule&) = delete;

  // An address inside the module.
  const void* Marker() const { return m_handle ? ::dlsym(m_handle, "KVTestModuleMarker") : nullptr; }
  const std::string& Path() const { return m_path; }

 private:
  // Declared before m_handle because the constructor's dlopen reads it, and members are
  // initialised in declaration order.
  std::string m_path;
  void* m_handle;
};

void ExpectProjectVersion(const SModuleVersion& version) {
  // Elements past KV_TEST_VERSION's values and the trailing 0 are zero-filled; the file and
  // product versions must both equal them.
  const std::uint16_t expected[4] = {KV_TEST_VERSION, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(version.fileVersion[i], expected[i]) << i;
    EXPECT_EQ(version.productVersion[i], expected[i]) << i;
  }
}

TEST(LoadedModules, ExecutableComesFirst) {
  const auto modules = EnumerateLoadedModules();
  ASSERT_FALSE(modules.empty());
  EXPECT_EQ(modules.front().strPath, GetHostExecutablePath());
  EXPECT_EQ(GetModulePath(modules.front().hModule), GetHostExecutablePath());
}

TEST(LoadedModules, ReadsTheVersionNoteOfNotedModulesOnly) {
  CLoadedTestModule noted("libkv_test_noted_module.so");
  CLoadedTestModule plain("libkv_test_plain_module.so");
  ASSERT_TRUE(noted.Marker());
  ASSERT_TRUE(plain.Marker());

  SModuleVersion version{};
  ASSERT_TRUE(ReadModuleVersion(noted.Marker(), &version));
  ExpectProjectVersion(version);
  EXPECT_FALSE(ReadModuleVersion(plain.Marker(), &version));
  // An address inside the C library: a loaded module that carries no note.
  EXPECT_FALSE(ReadModuleVersion(reinterpret_cast<HMODULE>(&gnu_get_libc_version), &version));
  EXPECT_FALSE(ReadModuleVersion(nullptr, &version));

  // The test executable carries the note too, and its handle finds it.
  ASSERT_TRUE(ReadModuleVersion(EnumerateLoadedModules().front().hModule, &version));
  ExpectProjectVersion(version);
}

TEST(LoadedModules, ListsLoadedModulesWithCanonicalPaths) {
  CLoadedTestModule noted("libkv_test_noted_module.so");
  ASSERT_TRUE(noted.Marker());
  const auto modules = EnumerateLoadedModules();
  // The listing reports canonical paths, so the path given to dlopen is canonicalised before it is
  // searched for.
  const std::string expected = CanonicalPath(noted.Path().c_str());
  auto it = std::find_if(modules.begin(), modules.end(), [&](const SLoadedModule& m) { return m.strPath == expected; });
  ASSERT_NE(it, modules.end());
  EXPECT_EQ(GetModulePath(it->hModule), expected);
  EXPECT_EQ(GetModulePath(noted.Marker()), expected);
}

}  // namespace
