// GStreamer comes into a process only with the first graph: the component
// links neither DirectShow module, and loading them is what brings it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "family/TarnFilters/TarnFilterInterfaces.h"
#include "platform/com/Com.h"
#include "platform/dshow/DShowModule.h"

namespace {

bool Mapped(const char* pszLibrary) {
  std::ifstream maps("/proc/self/maps");
  for (std::string strLine; std::getline(maps, strLine);)
    if (strLine.find(pszLibrary) != std::string::npos) return true;
  return false;
}

TEST(LoadOnDemand, GStreamerIsMappedOnlyOnceTheModulesAreLoaded) {
  EXPECT_FALSE(Mapped("libgstreamer-1.0"));
  EXPECT_FALSE(Mapped("libkvdshow"));
  ASSERT_EQ(LoadDirectShowModules(), S_OK);
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, &pGraph), S_OK);
  EXPECT_TRUE(Mapped("libgstreamer-1.0"));
  EXPECT_TRUE(Mapped("libTarnFilters"));
}

}  // namespace
