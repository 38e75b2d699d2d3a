// A module opened on demand: found in its folder, not opened while absent,
// opened by the first demand after it appears, and kept.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/system/DemandLoadedModule.h"

namespace {

namespace fs = std::filesystem;

using PFN_Marker = int (*)();

TEST(DemandLoadedModuleTest, AFailedOpenIsTriedAgainAndAnOpenModuleKept) {
  const fs::path folder = fs::temp_directory_path() / ("kv-demand-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // A name the loader's own search path does not know either.
  CDemandLoadedModule module(folder.string() + "/", "libkv_demand_probe.so");
  EXPECT_EQ(module.Symbol("KVTestModuleMarker"), nullptr);
  EXPECT_FALSE(module.IsLoaded());

  fs::copy_file(fs::path(KV_BIN_DIR) / "libkv_test_plain_module.so", folder / "libkv_demand_probe.so");
  auto pfn = reinterpret_cast<PFN_Marker>(module.Symbol("KVTestModuleMarker"));
  ASSERT_NE(pfn, nullptr);
  EXPECT_EQ(pfn(), 42);
  EXPECT_TRUE(module.IsLoaded());
  EXPECT_EQ(module.Symbol("NoSuchExport"), nullptr);

  // Once open, the module no longer needs its file.
  fs::remove_all(folder);
  EXPECT_EQ(reinterpret_cast<PFN_Marker>(module.Symbol("KVTestModuleMarker")), pfn);
}

}  // namespace
