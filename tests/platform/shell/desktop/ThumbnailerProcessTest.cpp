// Supervised thumbnailer processes: outcomes, time limit, leftovers,
// memory limit, environment, captured output and the sandbox.
#include <gtest/gtest.h>

#include "DesktopTestSupport.h"
#include "platform/com/WinError.h"
#include "platform/shell/desktop/ThumbnailerProcess.h"
#include "platform/shell/desktop/ThumbnailerSandbox.h"

using namespace DesktopTest;

namespace {

// Only the sandbox mode and the timeout are set; every other limit keeps its default.
SThumbnailerLimits Limits(SandboxMode sandbox, int seconds = 10) {
  SThumbnailerLimits limits;
  limits.sandbox = sandbox;
  limits.timeout = std::chrono::seconds(seconds);
  return limits;
}

// A script in the tree run in a private folder of its TMPDIR.
HRESULT RunScript(const CTestTree& tree, const std::string& strBody, const SThumbnailerLimits& limits,
                  std::string* pOutput = nullptr, std::string* pFolder = nullptr) {
  // The body becomes an executable sh script. Its only argument is its own path, and it is run in
  // a fresh work folder under the tree's Tmp. The folder is removed afterwards, so pFolder reports
  // a path that no longer exists when RunScript returns.
  const std::string strScript = tree.Files() + "/run.sh";
  WriteFile(strScript, "#!/bin/sh\n" + strBody + "\n", 0755);
  const std::string strFolder = tree.Tmp() + "/work";
  std::filesystem::create_directories(strFolder);
  if (pFolder) *pFolder = strFolder;
  const HRESULT hr = CThumbnailerProcess::Run({strScript}, strScript, strFolder, limits, pOutput);
  std::filesystem::remove_all(strFolder);
  return hr;
}

// Outcomes map as follows: exit 0 gives S_OK, a non-zero exit or a signal gives E_FAIL, and
// running past the limit gives kTimedOut.
TEST(ThumbnailerProcessTest, OutcomesAndLeftoverProcesses) {
  struct SCase {
    const char* name;
    const char* body;  // PIDS names a folder for the pids of its processes
    HRESULT expected;
  } const cases[] = {
      {"exits 0", "exit 0", S_OK},
      {"exits 3", "exit 3", E_FAIL},
      {"crashes", "kill -SEGV $$", E_FAIL},
      {"hangs", "echo $$ > \"$PIDS/main\"; exec sleep 1000", CThumbnailerProcess::kTimedOut},
      {"leaves a hanging child", "sleep 1000 & echo $! > \"$PIDS/child\"; exit 0", S_OK},
      {"hangs with a child that left its group",
       "setsid sh -c 'echo $$ > \"$0/escaped\"; exec sleep 1000' \"$PIDS\" &\n"
       "sleep 1000 & echo $! > \"$PIDS/child\"\necho $$ > \"$PIDS/main\"; wait",
       CThumbnailerProcess::kTimedOut},
  };
  for (const SCase& c : cases) {
    CTestTree tree;
    const std::string strPids = tree.Root() + "/pids";
    std::filesystem::create_directories(strPids);
    // PIDS is set ahead of the body so the script can record its pids. Every pid recorded must be
    // gone afterwards, including a child left behind after a clean exit and one moved out of the
    // group by setsid.
    std::string body = "PIDS='" + strPids + "'\n" + c.body;
    // A one-second limit keeps the hanging cases short.
    EXPECT_EQ(RunScript(tree, body, Limits(SandboxMode::Off, 1)), c.expected) << c.name;
    for (const auto& entry : std::filesystem::directory_iterator(strPids)) {
      const pid_t pid = PidIn(entry.path());
      ASSERT_GT(pid, 0) << c.name;
      EXPECT_TRUE(IsGone(pid)) << c.name << ": " << entry.path().filename() << " " << pid << " is left";
    }
    // Beyond the recorded pids, no process started from the tree may still be running.
    EXPECT_TRUE(tree.ProcessesOfTree().empty()) << c.name;
  }
}

TEST(ThumbnailerProcessTest, RunsInItsFolderWithACleanEnvironmentAndLimits) {
  CTestTree tree;
  // Since the host variable is absent from the expected output, the program's environment is built
  // fresh rather than inherited.
  CScopedEnv secret("KV_HOST_SECRET", "1");
  SThumbnailerLimits limits = Limits(SandboxMode::Off);
  // 512 << 20 is 536870912 bytes; ulimit -v reports KiB, hence the 524288 expected below.
  limits.cbAddressSpace = std::uint64_t{512} << 20;
  std::string output, folder;
  // Because "read-something" is not expected, the read finds no line on the program's input.
  ASSERT_EQ(RunScript(tree, "pwd; ulimit -v; env | sort; if read line; then echo read-something; fi", limits, &output, &folder),
            S_OK);
  const std::string expected = folder + "\n524288\n" + "HOME=" + folder + "\nLANG=C.UTF-8\nLC_ALL=C.UTF-8\nPATH=" +
                               std::getenv("PATH") + "\nPWD=" + folder + "\nTMPDIR=" + folder + "\n";
  EXPECT_EQ(output, expected);
}

TEST(ThumbnailerProcessTest, MemoryLimitStopsAGreedyProgram) {
  CTestTree tree;
  SThumbnailerLimits limits = Limits(SandboxMode::Off);
  limits.cbAddressSpace = std::uint64_t{64} << 20;
  // Holding 200000000 bytes in a shell variable exceeds the 64 MiB address space, so the shell
  // fails and Run reports E_FAIL.
  const char* greedy = "x=$(head -c 200000000 /dev/zero | tr '\\0' a); echo ${#x}";
  EXPECT_EQ(RunScript(tree, greedy, limits), E_FAIL);
}

TEST(ThumbnailerProcessTest, CapturesTheFirstBytesOfItsOutputAndFindsItsProgram) {
  CTestTree tree;
  std::string output;
  EXPECT_EQ(RunScript(tree, "echo to-out; echo to-err >&2; head -c 100000 /dev/zero; exit 2",
                      Limits(SandboxMode::Off), &output),
            E_FAIL);
  // Standard output and error arrive in one capture, in the order written. The failing exit code
  // does not discard them.
  EXPECT_EQ(output.substr(0, 14), "to-out\nto-err\n");
  // The capture stops at 4096 bytes, well short of the 100000 zero bytes that follow.
  EXPECT_EQ(output.size(), 4096u);

  // A bare name not found on PATH gives ERROR_FILE_NOT_FOUND, and an empty argv gives
  // E_INVALIDARG.
  const std::vector<std::string> missing{"kv-no-such-program"};
  EXPECT_EQ(CThumbnailerProcess::Run(missing, "/bin/sh", tree.Tmp(), Limits(SandboxMode::Off)),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CThumbnailerProcess::Run({}, "/bin/sh", tree.Tmp(), Limits(SandboxMode::Off)), E_INVALIDARG);
  // A program found on PATH by its name.
  EXPECT_EQ(CThumbnailerProcess::Run({"true"}, "/bin/sh", tree.Tmp(), Limits(SandboxMode::Off)), S_OK);
}

// Works whether or not bubblewrap can set up its sandbox here; inside it the
// program writes only into its folder.
TEST(ThumbnailerProcessTest, SandboxKeepsTheProgramInItsFolder) {
  CTestTree tree;
  const std::string strOutside = tree.Root() + "/outside";
  const std::string strInput = tree.Files() + "/input.txt";
  WriteFile(strInput, "input");
  // The script copies its input into HOME or exits 5, tries to write outside its folder and into
  // the input, then prints the copy. So "input" must appear whether or not the sandbox holds.
  const std::string body = "cat \"$1\" > \"$HOME/copy\" || exit 5\n"
                           "echo pwned > '" + strOutside + "'\n"
                           "echo pwned >> \"$1\"\n"
                           "cat \"$HOME/copy\"";
  const std::string strScript = tree.Files() + "/sandboxed.sh";
  WriteFile(strScript, "#!/bin/sh\n" + body + "\n", 0755);
  const std::string strFolder = tree.Tmp() + "/work";
  std::filesystem::create_directories(strFolder);
  std::string output;
  ASSERT_EQ(CThumbnailerProcess::Run({strScript, strInput}, strInput, strFolder, Limits(SandboxMode::Auto), &output),
            S_OK)
      << output;
  EXPECT_NE(output.find("input"), std::string::npos) << output;
  // The checks above hold either way; only with bubblewrap available must both stray writes have
  // failed.
  if (CThumbnailerSandbox::Bubblewrap().empty()) GTEST_SKIP() << "bubblewrap cannot set up a sandbox here";
  EXPECT_FALSE(std::filesystem::exists(strOutside));
  EXPECT_EQ(ReadFile(strInput), "input");
}

TEST(ThumbnailerProcessTest, SandboxEndsEverythingAtTheTimeLimit) {
  CTestTree tree;
  // The script's copies keep its path in their command lines.
  const char* body =
      "[ \"$1\" = child ] && while :; do sleep 1; done\n"
      "setsid \"$0\" child &\n"
      "\"$0\" child &\n"
      "wait";
  // Each copy restarts the script as "child" and loops forever, one of them under setsid. All must
  // be ended when the limit fires.
  EXPECT_EQ(RunScript(tree, body, Limits(SandboxMode::Auto, 1)), CThumbnailerProcess::kTimedOut);
  EXPECT_TRUE(tree.ProcessesOfTree().empty());
}

}  // namespace
