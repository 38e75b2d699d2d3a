#include "platform/com/LocalServerActivation.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/com/ClassObjectTable.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ServerPathPolicy.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/Marshal.h"
#include "platform/com/rpc/RpcByteStream.h"
#include "platform/com/rpc/RpcClassFactoryPS.h"
#include "platform/com/rpc/RpcDirectory.h"
#include "platform/registry/RegText.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// How long a server that still holds its entry but no longer answers is
// given to end, and how often its entry is looked at meanwhile.
constexpr auto kEndingGrace = std::chrono::milliseconds(500);
constexpr auto kEndingPoll = std::chrono::milliseconds(5);

HRESULT FindRunningOnce(REFCLSID rclsid, REFIID riid, void** ppv) {
  std::vector<std::uint8_t> reference;
  HRESULT hr = RpcDirectory::Find(CClassObjectTable::PublishedName(rclsid), &reference);
  if (FAILED(hr)) return hr;
  RpcClassFactoryPS::RegisterInterfaces();
  CComPtr<IStream> stream;
  hr = CRpcByteStream::Create(std::move(reference), &stream);
  CComPtr<IUnknown> factory;
  if (SUCCEEDED(hr)) hr = CoUnmarshalInterface(stream, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  return factory->QueryInterface(riid, ppv);
}

// The running class object's reference from the directory, unmarshalled:
// MK_E_UNAVAILABLE when no live server publishes it. A server that is
// ending (it crashed, or went idle) has closed its connections a moment
// before its entry goes with its last descriptor: its entry is looked at
// again for a while, so that the server is then started anew.
HRESULT FindRunning(REFCLSID rclsid, REFIID riid, void** ppv) {
  const auto deadline = Clock::now() + kEndingGrace;
  for (;;) {
    const HRESULT hr = FindRunningOnce(rclsid, riid, ppv);
    if ((hr != RPC_E_DISCONNECTED && hr != RPC_E_INVALID_OBJECT) || Clock::now() >= deadline) return hr;
    std::this_thread::sleep_for(kEndingPoll);
  }
}

// Owns posix_spawn's attributes and file actions.
struct SSpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SSpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SSpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SSpawnSetup(const SSpawnSetup&) = delete;
  SSpawnSetup& operator=(const SSpawnSetup&) = delete;
};

// Starts the server as a daemon of its own rather than a part of this
// client: in a session of its own, so that it outlives the client, in the
// root folder, with no signal blocked or ignored, its standard streams on
// /dev/null and no other descriptor of this process. A thread reaps it and
// sets *exited when it ends.
HRESULT Spawn(const std::vector<std::string>& words, pid_t* pPid, std::shared_ptr<std::atomic<bool>> exited) {
  SSpawnSetup setup;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawn_file_actions_addchdir_np(&setup.actions, "/");
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  if (::posix_spawn(pPid, argv[0], &setup.actions, &setup.attr, argv.data(), environ) != 0) {
    return CO_E_SERVER_EXEC_FAILURE;
  }
  try {
    std::thread([pid = *pPid, exited] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      exited->store(true);
    }).detach();
  } catch (const std::system_error&) {
    // Not reaped: it stays a zombie until this process ends.
  }
  return S_OK;
}

// Starts the registered server and waits, bounded, for its class object.
HRESULT StartAndWait(const std::string& command, REFCLSID rclsid, REFIID riid, void** ppv) {
  std::vector<std::string> words = LocalServerActivation::SplitCommandLine(command);
  if (words.empty()) return CO_E_SERVER_EXEC_FAILURE;
  std::string program;
  HRESULT hr = ServerPathPolicy::Check(words[0], &program);
  if (hr == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)) return CO_E_SERVER_EXEC_FAILURE;
  if (FAILED(hr)) return hr;
  words[0] = program;
  auto exited = std::make_shared<std::atomic<bool>>(false);
  pid_t pid = 0;
  hr = Spawn(words, &pid, exited);
  if (FAILED(hr)) return hr;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kLocalServerStartTimeoutMs);
  for (;;) {
    // Read before looking: a server that ended after publishing (a second
    // one that found the first serving, say) still leaves the first's entry.
    const bool bExited = exited->load();
    hr = FindRunning(rclsid, riid, ppv);
    if (hr != MK_E_UNAVAILABLE) return hr;
    if (bExited) return CO_E_SERVER_EXEC_FAILURE;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  // A server that never registers is of no use to anyone: its session goes.
  ::kill(-pid, SIGKILL);
  return CO_E_SERVER_EXEC_FAILURE;
}

}  // namespace

namespace LocalServerActivation {

std::string RegisteredServer(REFCLSID rclsid, const wchar_t* pszKey) {
  const std::wstring key = L"HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(rclsid) + L"\\" + pszKey;
  for (const CRegistryFile& file : {CRegistryFile::FromEnvironment(), CRegistryFile::System()}) {
    CRegDocument doc;
    if (file.Load(&doc) != ERROR_SUCCESS) continue;
    const RegValue* pValue = doc.FindValue(key, L"");
    if (!pValue || pValue->type != REG_SZ) continue;
    return RegText::ToUtf8(pValue->text).value_or(std::string());
  }
  return {};
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool bInWord = false;
  bool bQuoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      word += '"';
      bInWord = true;
      ++i;
    } else if (c == '"') {
      bQuoted = !bQuoted;
      bInWord = true;
    } else if (!bQuoted && (c == ' ' || c == '\t')) {
      if (bInWord) words.push_back(std::move(word));
      word.clear();
      bInWord = false;
    } else {
      word += c;
      bInWord = true;
    }
  }
  if (bQuoted) return {};
  if (bInWord) words.push_back(std::move(word));
  return words;
}

HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  HRESULT hr = CClassObjectTable::Instance().Find(rclsid, riid, ppv);
  if (hr != REGDB_E_CLASSNOTREG) return hr;
  const HRESULT hrRunning = FindRunning(rclsid, riid, ppv);
  if (hrRunning != MK_E_UNAVAILABLE && hrRunning != HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND)) return hrRunning;
  const std::string command = RegisteredServer(rclsid, L"LocalServer32");
  if (command.empty()) return REGDB_E_CLASSNOTREG;
  // Without a runtime folder no server could publish its class object.
  if (hrRunning != MK_E_UNAVAILABLE) return hrRunning;
  return StartAndWait(command, rclsid, riid, ppv);
}

}  // namespace LocalServerActivation
