// A private tree for each test of the desktop's thumbnailers: its own XDG
// data folders and TMPDIR (restored afterwards), thumbnailers written as
// shell scripts, PNG pictures, and a look for processes left behind.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace DesktopTest {

inline void WriteFile(const std::string& strPath, const std::string& strText, mode_t mode = 0644) {
  std::filesystem::create_directories(std::filesystem::path(strPath).parent_path());
  std::ofstream(strPath, std::ios::binary | std::ios::trunc) << strText;
  ::chmod(strPath.c_str(), mode);
}

inline std::string ReadFile(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An environment variable set for a scope, then put back as it was.
class CScopedEnv {
 public:
  CScopedEnv(const char* pszName, const std::optional<std::string>& value) : m_name(pszName) {
    if (const char* psz = std::getenv(pszName)) m_old = psz;
    Set(value);
  }
  CScopedEnv(const CScopedEnv&) = delete;
  CScopedEnv& operator=(const CScopedEnv&) = delete;
  ~CScopedEnv() { Set(m_old); }

 private:
  void Set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(m_name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(m_name.c_str());
  }
  std::string m_name;
  std::optional<std::string> m_old;
};

// root/home (XDG_DATA_HOME), root/data1 and root/data2 (XDG_DATA_DIRS, with
// the system's folders after them, where GIO finds its MIME database and
// the installed thumbnailers stay visible), root/tmp (TMPDIR), root/files
// for the tests' own files.
class CTestTree {
 public:
  CTestTree()
      : m_root(MakeRoot()),
        m_home("XDG_DATA_HOME", m_root + "/home"),
        m_dirs("XDG_DATA_DIRS", m_root + "/data1:" + m_root + "/data2:/usr/local/share:/usr/share"),
        m_tmp("TMPDIR", m_root + "/tmp") {
    for (const char* psz : {"/home/thumbnailers", "/data1/thumbnailers", "/data2/thumbnailers", "/tmp", "/files"})
      std::filesystem::create_directories(m_root + psz);
  }
  CTestTree(const CTestTree&) = delete;
  CTestTree& operator=(const CTestTree&) = delete;
  ~CTestTree() {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

  const std::string& Root() const { return m_root; }
  std::string Home() const { return m_root + "/home/thumbnailers"; }
  std::string Data1() const { return m_root + "/data1/thumbnailers"; }
  std::string Data2() const { return m_root + "/data2/thumbnailers"; }
  std::string Tmp() const { return m_root + "/tmp"; }
  std::string Files() const { return m_root + "/files"; }

  // A .thumbnailer file in the folder.
  static void AddEntry(const std::string& strFolder, const std::string& strName, const std::string& strMimeTypes,
                       const std::string& strExec, const std::string& strTryExec = {}) {
    std::string text = "[Thumbnailer Entry]\n";
    if (!strTryExec.empty()) text += "TryExec=" + strTryExec + "\n";
    text += "Exec=" + strExec + "\nMimeType=" + strMimeTypes + "\n";
    WriteFile(strFolder + "/" + strName + ".thumbnailer", text);
  }

  // A shell script thumbnailer called with %i %o %s as $1 $2 $3, registered
  // for the MIME types in the home folder; returns the script's path.
  std::string AddScript(const std::string& strName, const std::string& strBody,
                        const std::string& strMimeTypes = "image/png;") const {
    const std::string strScript = Files() + "/" + strName + ".sh";
    WriteFile(strScript, "#!/bin/sh\n" + strBody + "\n", 0755);
    AddEntry(Home(), strName, strMimeTypes, "'" + strScript + "' %i %o %s");
    return strScript;
  }

  // The names left in TMPDIR: every private folder must be gone.
  std::vector<std::string> TmpLeftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Tmp())) names.push_back(entry.path().string());
    return names;
  }

  // Live processes whose command line names this tree (its scripts).
  std::vector<pid_t> ProcessesOfTree() const {
    std::vector<pid_t> pids;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    while (const dirent* p = proc ? ::readdir(proc.get()) : nullptr) {
      const pid_t pid = static_cast<pid_t>(std::atoi(p->d_name));
      if (pid <= 0 || pid == ::getpid()) continue;
      std::string cmdline = ReadFile("/proc/" + std::string(p->d_name) + "/cmdline");
      if (cmdline.find(m_root) != std::string::npos) pids.push_back(pid);
    }
    return pids;
  }

 private:
  static std::string MakeRoot() {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "kv-desktop-test-XXXXXX").string();
    if (!::mkdtemp(strTemplate.data())) ADD_FAILURE() << "mkdtemp: " << errno;
    return strTemplate;
  }

  std::string m_root;
  CScopedEnv m_home;
  CScopedEnv m_dirs;
  CScopedEnv m_tmp;
};

// Whether the process is gone entirely (not even a zombie is left).
inline bool IsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The pid a script wrote into the file.
inline pid_t PidIn(const std::string& strPath) { return static_cast<pid_t>(std::atoi(ReadFile(strPath).c_str())); }

// A PNG of width × height from ImageMagick; false when it cannot be made.
inline bool MakePng(const std::string& strPath, const std::string& strArgs) {
  const std::string command = "convert " + strArgs + " 'png:" + strPath + "' 2>/dev/null";
  return std::system(command.c_str()) == 0 && std::filesystem::exists(strPath);
}

}  // namespace DesktopTest
