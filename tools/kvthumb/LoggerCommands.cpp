// kvthumb logger: the external logger. It registers itself for the user's
// processes under "KVRuntimeLogger" and prints the records that the
// component sends it, one line each in the log file's format, until it is
// interrupted. A component thread chooses its sink when it first logs, so
// processes (and threads) that started logging before the logger keep their
// choice.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "KVThumbCommand.h"
#include "KVThumbParser.h"
#include "ToolSupport.h"
#include "logger/KVExternalLogger.h"
#include "platform/com/rpc/RpcEndpoint.h"

namespace {

using KVRuntimeLogger::CKVExternalLogger;
using KVRuntimeLogger::SExternalLoggerOptions;

// A taker of a whole number option.
CKVThumbParser::ValueTaker TakeLong(const char* pszWhat, LONG* plValue) {
  return [=](const std::string& text) -> std::string {
    LONG l = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), l);
    if (ec != std::errc() || end != text.data() + text.size()) return std::string(pszWhat) + " must be a whole number";
    *plValue = l;
    return {};
  };
}

// The signals that end the logger, blocked in every thread so that the main
// thread takes them with sigwait.
sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

int RunLogger(const std::vector<std::string>& args) {
  SExternalLoggerOptions options;
  std::string category;
  std::string output;
  LONG lAnswer = 0;
  bool bAnswer = false;
  CKVThumbParser parser("logger");
  parser.Value("--severity", TakeLong("severity", &options.lMinSeverity));
  parser.Value("--category", category);
  parser.Value("--answer", [&](const std::string& text) {
    bAnswer = true;
    return TakeLong("answer", &lAnswer)(text);
  });
  parser.Value("-o,--output", output);
  if (const std::optional<int> exit = parser.Parse(args)) return *exit;
  if (!parser.Arguments().empty()) return parser.Fail("too many arguments");
  if (!category.empty()) options.category = Utf8ToWide(category);
  if (bAnswer) options.answer = lAnswer;

  std::string folder;
  HRESULT hr = RpcEndpoint::SocketFolder(&folder);
  if (FAILED(hr)) {
    PrintFailure("logger", hr, "the user's runtime folder (XDG_RUNTIME_DIR) is needed");
    return 1;
  }
  int fd = STDOUT_FILENO;
  if (!output.empty()) {
    fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
      PrintRefusal("logger", "cannot open " + output);
      return 1;
    }
  }
  // A reader that goes away makes writes fail, not the logger end.
  ::signal(SIGPIPE, SIG_IGN);
  const sigset_t ending = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  DWORD dwRegister = 0;
  hr = CKVExternalLogger::Start(fd, options, &dwRegister);
  if (hr == MK_S_MONIKERALREADYREGISTERED) {
    CKVExternalLogger::Unregister(dwRegister);
    PrintRefusal("logger", "another logger of this user is running");
    return 1;
  }
  if (FAILED(hr)) {
    PrintFailure("logger", hr);
    return 1;
  }
  std::fprintf(stderr, "kvthumb logger: registered as %ls; interrupt to end\n", CKVExternalLogger::kMonikerName);
  int signal = 0;
  sigwait(&ending, &signal);
  CKVExternalLogger::Unregister(dwRegister);
  return 0;
}

const KVThumbCommandRegistration kLogger({
    "logger",
    "logger [--severity N] [--category NAME] [--answer N] [-o FILE]",
    "prints the records that components of the user's processes log, from threads that log for the first time "
    "after it started",
    RunLogger,
});

}  // namespace
