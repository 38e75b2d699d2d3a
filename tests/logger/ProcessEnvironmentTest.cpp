/*
 * Checks how the logger names operating systems and what it writes about the process and its
 * loaded modules. The name tests call WindowsOsName, LinuxOsName and the architecture helpers
 * directly and compare their text. The other tests register a CFakeLogger, run the logging call
 * through RunOnNewThread, and then read the records that the fake collected. LoadedModulesTest
 * loads three shared libraries in SetUp: a module that carries the version note, a plain module,
 * and a copy of the noted module in a temporary folder. TearDown unloads them again.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "FakeLogger.h"
#include "TestRegistry.h"
#include "logger/KVProcessEnvironment.h"
#include "logger/WindowsOsName.h"
#include "platform/system/ProcessInfo.h"
#include "platform/system/TextConversion.h"

namespace {

using namespace KVRuntimeLogger;

// The bitness suffix follows the architecture field: x86 gives "(32bit)", x64 and IA64 give
// "(64bit)", and the architecture value 5 gives no suffix. Versions the table does not know print
// as "Unknown (major.minor)", so 4.90 gives "Unknown (4.90)".
TEST(WindowsOsName, TableOfVersions) {
  constexpr WORD x86 = PROCESSOR_ARCHITECTURE_INTEL;
  constexpr WORD x64 = PROCESSOR_ARCHITECTURE_AMD64;
  constexpr BYTE workstation = VER_NT_WORKSTATION;
  constexpr BYTE server = 3;
  struct {
    SWindowsVersion version;
    const wchar_t* name;
  } cases[] = {
      {{5, 0, workstation, 0, 0, false, false, false, x86}, L"Windows 2000 (32bit)"},
      {{5, 1, workstation, 0, 0, false, false, false, x86}, L"Windows XP (32bit)"},
      {{5, 1, workstation, 0, 0, true, false, true, x86}, L"Windows XP MCE Tablet PC Edition (32bit)"},
      {{5, 1, workstation, 0, 0, true, true, true, x86}, L"Windows XP MCE Starter Edition Tablet PC Edition (32bit)"},
      {{5, 2, workstation, 0, 0, false, false, false, x64}, L"Windows XP Professional x64 Edition (64bit)"},
      {{5, 2, server, 0, 0, false, false, false, x64}, L"Windows Server 2003 (64bit)"},
      {{5, 2, server, 0x8000, 1, false, false, false, x86}, L"Windows Home Server (32bit)"},
      {{5, 2, server, 0x8010, 1, false, false, false, x86}, L"Windows Server 2003 R2 (32bit)"},
      {{6, 0, workstation, 0, 0, false, false, false, x64}, L"Windows Vista (64bit)"},
      {{6, 0, server, 0, 0, false, false, false, PROCESSOR_ARCHITECTURE_IA64}, L"Windows Server 2008 (64bit)"},
      {{6, 1, workstation, 0, 0, false, false, false, x86}, L"Windows 7 (32bit)"},
      {{6, 1, server, 0, 0, false, false, false, 5}, L"Windows Server 2008 R2"},
      {{6, 2, workstation, 0, 0, false, false, false, x64}, L"Unknown (6.2)"},
      {{10, 0, workstation, 0, 0, false, false, false, x64}, L"Unknown (10.0)"},
      {{4, 90, workstation, 0, 0, false, false, false, x86}, L"Unknown (4.90)"},
  };
  // Streaming the expected name labels a failing case with the case it came from.
  for (const auto& c : cases) EXPECT_EQ(WindowsOsName(c.version), c.name) << c.name;
  EXPECT_EQ(ArchitectureText(x86), L"x86");
  EXPECT_EQ(ArchitectureText(x64), L"x64");
  EXPECT_EQ(ArchitectureText(PROCESSOR_ARCHITECTURE_IA64), L"IA64");
  // An unknown architecture gives empty text rather than a placeholder.
  EXPECT_EQ(ArchitectureText(PROCESSOR_ARCHITECTURE_UNKNOWN), L"");
}

// The machine string only adds a suffix: "x86_64" adds "(64bit)", "i686" adds "(32bit)" and
// "aarch64" adds nothing. LinuxArchitectureText maps x86_64 to x64 and i386 to x86, and passes
// other names through unchanged.
TEST(LinuxOsName, TheSystemAsItIs) {
  EXPECT_EQ(LinuxOsName("Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64", "x86_64"),
            L"Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 (64bit)");
  EXPECT_EQ(LinuxOsName("Linux 6.1.0", "i686"), L"Linux 6.1.0 (32bit)");
  EXPECT_EQ(LinuxOsName("Linux 6.1.0", "aarch64"), L"Linux 6.1.0");
  EXPECT_EQ(LinuxArchitectureText("x86_64"), L"x64");
  EXPECT_EQ(LinuxArchitectureText("i386"), L"x86");
  EXPECT_EQ(LinuxArchitectureText("aarch64"), L"aarch64");
}

// LogProcessEnvironment writes seven records in a fixed order, each at severity 1 and under the
// caller's category.
TEST(ProcessEnvironment, LogsModuleDirectoryCommandLineAndTheRealSystem) {
  CRegisteredFakeLogger fake;
  // The fake is registered before the thread starts, so the thread that does the logging finds it.
  RunOnNewThread([] { LogProcessEnvironment(L"CAT"); });
  const auto records = fake->Records(SFakeRecord::kLog);
  // ASSERT rather than EXPECT, because the checks below index records 0 to 6.
  ASSERT_EQ(records.size(), 7u);
  for (const SFakeRecord& r : records) {
    EXPECT_EQ(r.lSeverity, 1);
    EXPECT_EQ(r.strCategory, L"CAT");
    EXPECT_EQ(r.strFile, L"KVRuntimeLoggerAPI.cpp");
    EXPECT_EQ(r.strFunction, L"KVRuntimeLogger::LogProcessEnvironment");
  }
  // The logger is linked into the test executable: that is "this module".
  EXPECT_EQ(records[0].strText, L"Current Module FileName:\t  " + WideFromUtf8(GetHostExecutablePath()));
  EXPECT_EQ(records[1].strText,
            L"Current Working Directory: " + WideFromUtf8(std::filesystem::current_path().string()));
  // rfind with position 0 only matches at the start, so a result of 0 means the text begins with
  // the prefix.
  EXPECT_EQ(records[2].strText.rfind(L"Current Commandline:\t\t  ", 0), 0u);
  EXPECT_NE(records[2].strText.find(L"LoggerTest"), std::wstring::npos);
  EXPECT_EQ(records[3].strText.rfind(L"Current OS:                ", 0), 0u);
  // On this Linux host the OS line must name Linux and must not contain any of the Windows naming.
  EXPECT_NE(records[3].strText.find(L"Linux"), std::wstring::npos) << records[3].strText;
  EXPECT_EQ(records[3].strText.find(L"Windows"), std::wstring::npos) << records[3].strText;
  EXPECT_EQ(records[4].strText.rfind(L"Current OS Architecture:   ", 0), 0u);
  // On this system the service pack and Wow64 lines have fixed text.
  EXPECT_EQ(records[5].strText, L"Current OS Service Pack:   none");
  EXPECT_EQ(records[6].strText, L"Is Wow64 process:          No");
}

// The test modules of the bin folder, and a copy of the noted one outside it.
class LoadedModulesTest : public ::testing::Test {
 protected:
  // Every path is canonicalised so it compares exactly with the paths the logger writes. The noted
  // module is copied outside the bin folder to give a module that has the note but lies away from
  // the host.
  void SetUp() override {
    const std::string bin = CanonicalPath(KV_BIN_DIR);
    m_notedPath = bin + "/libkv_test_noted_module.so";
    m_plainPath = bin + "/libkv_test_plain_module.so";
    m_outsidePath = m_folder.Path("libkv_test_outside_module.so");
    std::filesystem::copy_file(m_notedPath, m_outsidePath);
    m_outsidePath = CanonicalPath(m_outsidePath.c_str());
    for (const std::string& path : {m_notedPath, m_plainPath, m_outsidePath}) {
      // The handles are stored in the order noted, plain, outside; later tests use index 0 for the
      // noted module and 1 for the plain one.
      m_handles.push_back(::dlopen(path.c_str(), RTLD_NOW));
      ASSERT_NE(m_handles.back(), nullptr) << path;
    }
  }
  void TearDown() override {
    for (void* h : m_handles) {
      // A failed dlopen still pushes a null handle before the ASSERT stops SetUp, so null handles
      // must be skipped here.
      if (h) ::dlclose(h);
    }
  }

  static bool Lists(const std::vector<std::wstring>& lines, const std::string& path) {
    const std::wstring line =
        L"Module: " + WideFromUtf8(path) + L"  (FileVersion: 1.0.0.0  ProductVersion: 1.0.0.0)";
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Members are destroyed in reverse order, so m_folder, and the copied module in it, goes last.
  // TearDown has already closed the copy by then.
  CTempFolder m_folder;
  std::string m_notedPath, m_plainPath, m_outsidePath;
  std::vector<void*> m_handles;
};

// With the second argument true and no pattern, the host executable and the noted module are
// listed. The copy outside the host folder and the plain module without a note are not.
TEST_F(LoadedModulesTest, HostFolderModulesWithVersionNotesOnly) {
  CRegisteredFakeLogger fake;
  RunOnNewThread([] { LogLoadedModules(L"CAT", true, nullptr); });
  const auto lines = fake->Messages();
  EXPECT_TRUE(Lists(lines, GetHostExecutablePath()));
  EXPECT_TRUE(Lists(lines, m_notedPath));
  EXPECT_FALSE(Lists(lines, m_outsidePath));
  // Nothing without a note: no plain module, no system library. The runtime
  // library next to the host carries our note too.
  EXPECT_FALSE(Lists(lines, m_plainPath));
  const std::string kvcom = CanonicalPath(KV_BIN_DIR) + "/libkvcom.so";
  // Only libkvcom.so may add a line. For example, if it is listed, the lines are host, noted
  // module and libkvcom.so, which makes three.
  EXPECT_EQ(lines.size(), Lists(lines, kvcom) ? 3u : 2u);
  const auto records = fake->Records(SFakeRecord::kLog);
  // Each line comes from LogLoadedModule at severity 1.
  EXPECT_EQ(records[0].strFunction, L"KVRuntimeLogger::LogLoadedModule");
  EXPECT_EQ(records[0].lSeverity, 1);
}

// With false and the pattern "libkv_test_*", both noted modules match wherever they lie. The plain
// module matches the pattern but has no note, and the host's file name does not match, so there
// are exactly two lines.
TEST_F(LoadedModulesTest, PatternsMatchFileNames) {
  CRegisteredFakeLogger fake;
  RunOnNewThread([] { LogLoadedModules(L"CAT", false, L"libkv_test_*"); });
  const auto lines = fake->Messages();
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_TRUE(Lists(lines, m_notedPath));
  EXPECT_TRUE(Lists(lines, m_outsidePath));
}

// The noted module is asked last, so any line that the plain module or the null address produced
// would show up as a second line.
TEST_F(LoadedModulesTest, AModuleWithoutTheNoteGivesNoLine) {
  CRegisteredFakeLogger fake;
  RunOnNewThread([&] {
    // m_handles[1] is the plain module; the marker's address tells LogLoadedModule which module to
    // look at.
    LogLoadedModule(L"CAT", ::dlsym(m_handles[1], "KVTestModuleMarker"));
    LogLoadedModule(L"CAT", nullptr);
    LogLoadedModule(L"CAT", ::dlsym(m_handles[0], "KVTestModuleMarker"));
  });
  const auto lines = fake->Messages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(Lists(lines, m_notedPath));
}

}  // namespace
