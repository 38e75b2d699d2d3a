/*
 * Runs a thumbnailer with two forks. A supervisor starts a new session, becomes subreaper and
 * forks the program into its own process group, with stdin on /dev/null, output on a pipe, an
 * address-space limit and a fixed environment. The supervisor polls the program until it exits or
 * the deadline passes, then kills its group and reaps every descendant, and reports the result as
 * its exit code. The caller drains the pipe into a capped capture and kills the supervisor if it
 * outlives the deadline plus a grace.
 */
#include "platform/shell/desktop/ThumbnailerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/com/WinError.h"
#include "platform/shell/desktop/ThumbnailerSandbox.h"
#include "platform/shell/desktop/UniqueFd.h"
#include "platform/shell/glib/GLibHolders.h"
#include "platform/system/SystemError.h"

namespace {

// Output beyond this count is read and dropped rather than kept.
constexpr std::size_t kMaxCapturedBytes = 4096;
// How long past the time limit the supervisor may take to clean up before
// it is killed itself.
constexpr long kSupervisorGraceMs = 5000;
constexpr long kPollMs = 5;

// The supervisor's exit codes.
enum : int { kProgramSucceeded = 0, kProgramFailed = 1, kProgramTimedOut = 2 };

// Everything the forked processes use, prepared before the fork: a child of
// a threaded process may only make async-signal-safe calls, so it allocates
// nothing.
struct SLaunch {
  const char* pszProgram;
  char* const* argv;
  char* const* envp;
  const char* pszFolder;
  int fdNull;
  int fdOutput;
  rlim_t cbAddressSpace;
  long timeoutMs;
  pid_t parent;
};

long NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(long ms) {
  const timespec ts{ms / 1000, (ms % 1000) * 1000000};
  ::nanosleep(&ts, nullptr);
}

// Default handlers and no blocked signals: a program must not inherit the
// host's choices (an ignored SIGPIPE, a blocked SIGCHLD).
void ResetSignals() {
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &action, nullptr);
}

void CloseFrom(int fd) {
  if (::close_range(static_cast<unsigned>(fd), ~0U, 0) == 0) return;
  for (int i = fd; i < 65536; ++i) ::close(i);
}

[[noreturn]] void ExecProgram(const SLaunch& launch) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ResetSignals();
  // Exit 127 on any setup failure. The supervisor then sees a non-zero status and reports failure.
  if (::dup2(launch.fdNull, 0) < 0 || ::dup2(launch.fdOutput, 1) < 0 || ::dup2(launch.fdOutput, 2) < 0) ::_exit(127);
  if (::chdir(launch.pszFolder) != 0) ::_exit(127);
  const rlimit addressSpace{launch.cbAddressSpace, launch.cbAddressSpace};
  const rlimit noCore{0, 0};
  if (::setrlimit(RLIMIT_AS, &addressSpace) != 0) ::_exit(127);
  ::setrlimit(RLIMIT_CORE, &noCore);
  // Closes every inherited descriptor above stderr, including host descriptors not marked
  // close-on-exec.
  CloseFrom(3);
  ::execve(launch.pszProgram, launch.argv, launch.envp);
  ::_exit(127);
}

// SIGKILL to every child of this (single-threaded) process, as the kernel
// lists them in /proc/self/task/<pid>/children.
void KillChildren() {
  char path[64] = "/proc/self/task/";
  char digits[16];
  int n = 0;
  // The pid is written by hand, digits reversed and then copied back. Pid 4321 gives
  // "/proc/self/task/4321/children", after the 16-character prefix.
  for (pid_t pid = ::getpid(); pid > 0; pid /= 10) digits[n++] = static_cast<char>('0' + pid % 10);
  std::size_t len = 16;
  while (n > 0) path[len++] = digits[--n];
  for (const char* p = "/children"; *p; ++p) path[len++] = *p;
  path[len] = '\0';
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[512];
  pid_t child = 0;
  // Pids are separated by spaces. Digits accumulate, and each separator kills the finished number;
  // the check after the loop handles a last pid with no trailing separator.
  for (ssize_t cb; (cb = ::read(fd, buffer, sizeof(buffer))) > 0;) {
    for (ssize_t i = 0; i < cb; ++i) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        child = child * 10 + (buffer[i] - '0');
      } else if (child > 0) {
        ::kill(child, SIGKILL);
        child = 0;
      }
    }
  }
  if (child > 0) ::kill(child, SIGKILL);
  ::close(fd);
}

// Waits until no descendant is left. As their subreaper, this process gets
// every orphan of the program's tree, also those that left its group.
void ReapDescendants() {
  for (;;) {
    int status = 0;
    // A reaped child repeats the loop at once. A result of 0 means children still live, so they
    // are killed again and the loop sleeps 1 ms. ECHILD ends the loop.
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) continue;
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0) return;  // ECHILD: none left
    KillChildren();
    SleepMs(1);
  }
}

[[noreturn]] void Supervise(const SLaunch& launch) {
  ::setsid();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // PR_SET_PDEATHSIG covers only a parent that dies after it is set. If the caller died earlier,
  // this process was already reparented and getppid differs.
  if (::getppid() != launch.parent) ::_exit(kProgramFailed);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  ResetSignals();
  const long deadline = NowMs() + launch.timeoutMs;
  const pid_t program = ::fork();
  if (program == 0) ExecProgram(launch);
  // Closing the supervisor's copy of the write end lets the caller see end of file once the
  // program and its descendants are gone.
  CloseFrom(3);
  if (program < 0) ::_exit(kProgramFailed);
  ::setpgid(program, program);
  int status = 0;
  bool bTimedOut = false;
  for (;;) {
    const pid_t pid = ::waitpid(program, &status, WNOHANG);
    if (pid == program) break;
    if (pid < 0 && errno != EINTR) ::_exit(kProgramFailed);
    if (NowMs() >= deadline) {
      bTimedOut = true;
      break;
    }
    SleepMs(kPollMs);
  }
  ::kill(-program, SIGKILL);
  ReapDescendants();
  if (bTimedOut) ::_exit(kProgramTimedOut);
  ::_exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kProgramSucceeded : kProgramFailed);
}

// Reads what is there into the capture, keeping its first bytes; false at
// the end of the pipe.
bool ReadOutput(int fd, std::string* pOutput) {
  char buffer[4096];
  const ssize_t cb = ::read(fd, buffer, sizeof(buffer));
  // EINTR keeps reading. Any other error, including EAGAIN after the switch to non-blocking, ends
  // the capture like end of file.
  if (cb < 0) return errno == EINTR;
  if (cb == 0) return false;
  if (pOutput && pOutput->size() < kMaxCapturedBytes)
    pOutput->append(buffer, std::min<std::size_t>(static_cast<std::size_t>(cb), kMaxCapturedBytes - pOutput->size()));
  return true;
}

// Waits for the supervisor while collecting the program's output; kills the
// supervisor (and with it the program) if it overstays its grace.
int WaitForSupervisor(pid_t supervisor, int fdRead, long backupDeadline, std::string* pOutput) {
  bool bPipeOpen = true;
  bool bKilled = false;
  int status = 0;
  for (;;) {
    const pid_t pid = ::waitpid(supervisor, &status, WNOHANG);
    if (pid == supervisor) break;
    if (pid < 0 && errno != EINTR) return -1;
    if (!bKilled && NowMs() >= backupDeadline) {
      ::kill(supervisor, SIGKILL);
      bKilled = true;
    }
    pollfd p{fdRead, POLLIN, 0};
    // While the pipe is open, the loop polls it for up to 20 ms. Once it has closed, the loop only
    // sleeps 5 ms.
    if (bPipeOpen && ::poll(&p, 1, static_cast<int>(kPollMs * 4)) > 0) {
      bPipeOpen = ReadOutput(fdRead, pOutput);
    } else if (!bPipeOpen) {
      SleepMs(kPollMs);
    }
  }
  ::fcntl(fdRead, F_SETFL, O_NONBLOCK);
  while (bPipeOpen && ReadOutput(fdRead, pOutput)) {
  }
  if (bKilled) return kProgramTimedOut;
  return WIFEXITED(status) ? WEXITSTATUS(status) : kProgramFailed;
}

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  // The pointers point into the strings' buffers, so the strings must stay alive and unchanged
  // until exec. The trailing null ends the list for execve.
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> CThumbnailerProcess::Environment(const std::string& strFolder) {
  const char* pszPath = std::getenv("PATH");
  return {{"PATH", pszPath && *pszPath ? pszPath : "/usr/local/bin:/usr/bin:/bin"},
          {"HOME", strFolder},
          {"TMPDIR", strFolder},
          {"LANG", "C.UTF-8"},
          {"LC_ALL", "C.UTF-8"}};
}

const HRESULT CThumbnailerProcess::kTimedOut = HRESULT_FROM_WIN32(1460);  // ERROR_TIMEOUT

HRESULT CThumbnailerProcess::Run(const std::vector<std::string>& argv, const std::string& strInputPath,
                                 const std::string& strFolder, const SThumbnailerLimits& limits,
                                 std::string* pOutput) {
  if (argv.empty() || argv[0].empty() || strFolder.empty()) return E_INVALIDARG;
  // The program is looked up in the caller's PATH before forking, because execve needs a path and
  // the forked side allocates nothing.
  KVGLib::CharPtr program(g_find_program_in_path(argv[0].c_str()));
  if (!program) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::vector<std::string> command = argv;
  command[0] = program.get();
  // The command is wrapped only in Auto mode, and only when a bwrap binary is found; otherwise the
  // program runs directly.
  if (limits.sandbox == SandboxMode::Auto) {
    if (const std::string& strBwrap = CThumbnailerSandbox::Bubblewrap(); !strBwrap.empty())
      command = CThumbnailerSandbox::Wrap(strBwrap, command, strInputPath, strFolder);
  }
  std::vector<std::string> environment;
  for (const auto& [name, value] : Environment(strFolder)) environment.push_back(name + "=" + value);
  std::vector<char*> commandPointers = PointersTo(command);
  std::vector<char*> environmentPointers = PointersTo(environment);

  CUniqueFd fdNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
  int fds[2] = {-1, -1};
  // errno comes from whichever call failed. Both descriptors are close-on-exec, so only the dup2
  // copies reach the program.
  if (fdNull.Get() < 0 || ::pipe2(fds, O_CLOEXEC) != 0) return HresultFromErrno(errno);
  CUniqueFd fdRead(fds[0]), fdWrite(fds[1]);
  const SLaunch launch{command[0].c_str(), commandPointers.data(), environmentPointers.data(), strFolder.c_str(),
                       fdNull.Get(), fdWrite.Get(), static_cast<rlim_t>(limits.cbAddressSpace),
                       static_cast<long>(limits.timeout.count()), ::getpid()};
  const long backupDeadline = NowMs() + launch.timeoutMs + kSupervisorGraceMs;
  const pid_t supervisor = ::fork();
  if (supervisor < 0) return HresultFromErrno(errno);
  if (supervisor == 0) Supervise(launch);
  // The caller drops its write end; otherwise the pipe would never reach end of file.
  fdWrite.Reset();
  switch (WaitForSupervisor(supervisor, fdRead.Get(), backupDeadline, pOutput)) {
    case kProgramSucceeded: return S_OK;
    case kProgramTimedOut: return kTimedOut;
    default: return E_FAIL;
  }
}
