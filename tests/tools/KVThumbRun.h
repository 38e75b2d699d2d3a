// Runs kvthumb in a child process with its own registry file, and reads what
// it printed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct SToolRun {
  int exitCode = -1;
  std::string out;  // stdout and stderr together
};

// A scratch folder with a registry file that names a log file in it.
class CToolSandbox {
 public:
  CToolSandbox() {
    m_dir = std::filesystem::temp_directory_path() /
            ("kvthumb-test-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++));
    std::filesystem::create_directories(m_dir);
    std::ofstream(m_dir / "registry.reg") << "Windows Registry Editor Version 5.00\n\n"
                                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarn\\KVRuntimeLogger]\n"
                                             "\"LogFile\"=\"" << (m_dir / "kv.log").string() << "\"\n";
  }
  ~CToolSandbox() { std::filesystem::remove_all(m_dir); }
  CToolSandbox(const CToolSandbox&) = delete;
  CToolSandbox& operator=(const CToolSandbox&) = delete;

  const std::filesystem::path& Dir() const { return m_dir; }

  // args are passed through the shell: quote them. prefix is shell text put
  // before the tool's name: commands to run first ("ulimit -f 0; ") or a
  // program to run the tool under ("setpriv ... ").
  SToolRun Run(const std::string& args, const std::string& prefix = {}) const {
    return RunTool(KV_BIN_DIR "/kvthumb", args, prefix);
  }

  // The same for a copy of the tool elsewhere.
  SToolRun RunTool(const std::string& tool, const std::string& args, const std::string& prefix = {}) const {
    const std::string command = "cd '" + m_dir.string() + "' && export KV_REGISTRY='" +
                                (m_dir / "registry.reg").string() + "' XDG_DATA_HOME='" + (m_dir / "data").string() +
                                "' && " + prefix + " '" + tool + "' " + args + " 2>&1";
    SToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  std::string Log() const {
    std::ifstream in(m_dir / "kv.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  static inline int s_counter = 0;
  std::filesystem::path m_dir;
};

// The cache files in folder, each checked to be a whole JPEG (its start and
// end markers), so a half-written file fails the test; how many there are.
inline int CountWholeCacheFiles(const std::filesystem::path& folder) {
  int nFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++nFiles;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_GT(bytes.size(), 4u) << entry.path();
    if (bytes.size() <= 4) continue;
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << entry.path();
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9") << entry.path();
  }
  return nFiles;
}
