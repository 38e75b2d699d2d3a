/*
 * Builds the bubblewrap command line and decides once per process whether bubblewrap can be used.
 * Bubblewrap() caches ProbeBubblewrap's result in a function-local static, which C++ initialises
 * once even when callers race. The probe runs Wrap's command line for /bin/true through
 * CThumbnailerProcess::Run in a private temporary folder, so a host without the needed namespaces
 * fails there, once. Wrap lists its options in the order bubblewrap applies its mounts.
 */
#include "platform/shell/desktop/ThumbnailerSandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "logger/KVRuntimeLoggerAPI.h"
#include "platform/shell/desktop/PrivateTempFolder.h"
#include "platform/shell/desktop/ThumbnailerProcess.h"
#include "platform/shell/glib/GLibHolders.h"
#include "platform/system/TextConversion.h"

namespace {

using KVRuntimeLogger::Log;
using KVRuntimeLogger::LogSeverityWarning;

constexpr LPCWSTR kCategory = L"KVThumbnailStore";
constexpr std::array<const char*, 5> kTopLevelFolders{"/bin", "/sbin", "/lib", "/lib64", "/lib32"};

bool StartsWith(const std::string& strPath, const char* pszFolder) {
  // The added slash keeps "/usrx/bin" from counting as under "/usr", while "/usr/bin/x" does.
  const std::string folder = std::string(pszFolder) + "/";
  return strPath.compare(0, folder.size(), folder) == 0;
}

// The file with every symbolic link resolved; the path itself when it does
// not resolve.
std::string RealPathOf(const std::string& strPath) {
  // realpath with a null buffer allocates the result, which std::free must release.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(strPath.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : strPath;
}

// /bin and its kin: links into /usr on a merged system, folders elsewhere.
void AddTopLevelFolders(std::vector<std::string>& args) {
  for (const char* pszFolder : kTopLevelFolders) {
    struct stat st {};
    // readlink writes no terminator and returns the byte count, so the buffer is trimmed to cb;
    // for example, a link to "usr/bin" gives cb 7.
    std::string target(4096, '\0');
    const ssize_t cb = ::lstat(pszFolder, &st) == 0 && S_ISLNK(st.st_mode)
                           ? ::readlink(pszFolder, target.data(), target.size())
                           : -1;
    if (cb > 0) {
      target.resize(static_cast<std::size_t>(cb));
      // Recreating the link inside the sandbox lets /bin resolve into the /usr that is already
      // bound read-only.
      args.insert(args.end(), {"--symlink", target, pszFolder});
    } else {
      // --ro-bind-try skips a folder the host lacks, such as /lib32 on many systems.
      args.insert(args.end(), {"--ro-bind-try", pszFolder, pszFolder});
    }
  }
}

std::string ProbeBubblewrap() {
  KVGLib::CharPtr bwrap(g_find_program_in_path("bwrap"));
  if (!bwrap) {
    Log(LogSeverityWarning, kCategory, L"Desktop thumbnailers run without a sandbox: bubblewrap is not installed");
    return {};
  }
  CPrivateTempFolder folder;
  // Resolving /bin/true through a /bin link gives a path under /usr on merged systems, so Wrap
  // adds no bind for it. The same file serves as the read-only input.
  const std::string strTrue = RealPathOf("/bin/true");
  HRESULT hr = folder.Create("kv-sandbox-probe-");
  std::string strOutput;
  if (SUCCEEDED(hr)) {
    // SandboxMode::Off, because the command line passed here is already wrapped in bubblewrap.
    const SThumbnailerLimits limits{std::chrono::seconds(10), std::uint64_t{2} << 30, SandboxMode::Off};
    hr = CThumbnailerProcess::Run(CThumbnailerSandbox::Wrap(bwrap.get(), {strTrue}, strTrue, folder.Path()), strTrue,
                                  folder.Path(), limits, &strOutput);
  }
  // Both a failed folder creation and a failed run disable the sandbox. strOutput then holds
  // bubblewrap's own complaint, and it is empty when the folder was never created.
  if (FAILED(hr)) {
    Log(LogSeverityWarning, kCategory,
        L"Desktop thumbnailers run without a sandbox: bubblewrap cannot set one up here (%ls)",
        WideFromUtf8(strOutput).c_str());
    return {};
  }
  return bwrap.get();
}

}  // namespace

const std::string& CThumbnailerSandbox::Bubblewrap() {
  static const std::string strBubblewrap = ProbeBubblewrap();
  return strBubblewrap;
}

std::vector<std::string> CThumbnailerSandbox::Wrap(const std::string& strBubblewrap,
                                                   const std::vector<std::string>& argv,
                                                   const std::string& strInputPath, const std::string& strFolder) {
  std::vector<std::string> args{strBubblewrap, "--unshare-all", "--die-with-parent", "--new-session",
                                "--ro-bind", "/usr", "/usr"};
  AddTopLevelFolders(args);
  args.insert(args.end(), {"--ro-bind-try", "/etc", "/etc", "--ro-bind-try", "/var/cache/fontconfig",
                           "/var/cache/fontconfig", "--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
  // These binds come after --tmpfs /tmp, and bubblewrap mounts in order, so an input or folder
  // below /tmp stays visible over the fresh tmpfs.
  args.insert(args.end(), {"--ro-bind", strInputPath, strInputPath});
  // A program outside the system's folders is shown at its own path.
  if (!argv.empty() && !StartsWith(argv[0], "/usr")) args.insert(args.end(), {"--ro-bind", argv[0], argv[0]});
  // --clearenv followed by --setenv gives the program exactly Environment's variables. The
  // writable folder is also its working directory.
  args.insert(args.end(), {"--bind", strFolder, strFolder, "--chdir", strFolder, "--clearenv"});
  for (const auto& [name, value] : CThumbnailerProcess::Environment(strFolder))
    args.insert(args.end(), {"--setenv", name, value});
  // "--" ends bubblewrap's options, so argv words starting with a dash reach the program
  // untouched.
  args.push_back("--");
  args.insert(args.end(), argv.begin(), argv.end());
  return args;
}
