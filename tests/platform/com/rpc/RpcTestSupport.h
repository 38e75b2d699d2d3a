// Processes for the transport tests: a runtime folder of the test's own, a
// server process exporting an object, and children that report a result.
// The test process itself starts no threads, so that it may fork.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestCalls.h"
#include "platform/com/ComPtr.h"
#include "platform/com/rpc/Marshal.h"
#include "platform/com/rpc/RpcByteStream.h"
#include "platform/com/rpc/RpcReader.h"

namespace RpcTest {

inline bool WriteFull(int fd, const void* pv, std::size_t cb) {
  const auto* p = static_cast<const std::uint8_t*>(pv);
  while (cb > 0) {
    const ssize_t n = ::write(fd, p, cb);
    if (n <= 0) return false;
    p += n;
    cb -= static_cast<std::size_t>(n);
  }
  return true;
}

inline bool ReadFull(int fd, void* pv, std::size_t cb) {
  auto* p = static_cast<std::uint8_t*>(pv);
  while (cb > 0) {
    const ssize_t n = ::read(fd, p, cb);
    if (n <= 0) return false;
    p += n;
    cb -= static_cast<std::size_t>(n);
  }
  return true;
}

// Loads the test interface's proxy/stub module (kept loaded) and names its
// class for the interface, as a client of a component would find it.
inline bool LoadProxyStubModule() {
  static void* hModule = ::dlopen(KV_BIN_DIR "/libkvcom_rpc_testps.so", RTLD_NOW | RTLD_LOCAL);
  return hModule && CoRegisterPSClsid(IID_ITestCalls, CLSID_TestCallsPS) == S_OK;
}

// $XDG_RUNTIME_DIR for one test: a fresh owner-only folder, removed after.
class CRuntimeDir {
 public:
  CRuntimeDir() {
    char pattern[] = "/tmp/kvcom-rpc-test-XXXXXX";
    m_path = ::mkdtemp(pattern);
    ::setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
  }
  ~CRuntimeDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// Runs fn in a child process and gives the HRESULT it returned.
inline HRESULT RunInChild(const std::function<HRESULT()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return E_FAIL;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const HRESULT hr = fn();
    WriteFull(fds[1], &hr, sizeof(hr));
    ::_exit(0);
  }
  ::close(fds[1]);
  HRESULT hr = E_UNEXPECTED;
  if (!ReadFull(fds[0], &hr, sizeof(hr))) hr = E_UNEXPECTED;
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return hr;
}

// Drops root for good: the calling process becomes the unprivileged user.
inline bool BecomeNobody() {
  constexpr uid_t kNobody = 65534;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// A child process running body(reportFd, commandFd): it reports to the test
// on one pipe and reads the test's commands from the other, which reaches
// its end when the test closes it. Killed when the object goes.
class CChildProcess {
 public:
  explicit CChildProcess(const std::function<void(int reportFd, int commandFd)>& body) {
    int report[2];
    int command[2];
    if (::pipe(report) != 0 || ::pipe(command) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(report[0]);
      ::close(command[1]);
      body(report[1], command[0]);
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(command[0]);
    m_reportFd = report[0];
    m_commandFd = command[1];
  }
  ~CChildProcess() {
    Kill(SIGKILL);
    if (m_reportFd >= 0) ::close(m_reportFd);
  }
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  template <class T>
  bool Read(T* pValue) const {
    return ReadFull(m_reportFd, pValue, sizeof(T));
  }
  bool Send(char c) const { return WriteFull(m_commandFd, &c, 1); }
  // Closes the command pipe, then ends the process with signal (0: waits
  // for it to end by itself).
  void Kill(int signal) {
    if (m_commandFd >= 0) ::close(m_commandFd);
    m_commandFd = -1;
    if (m_pid <= 0) return;
    if (signal != 0) ::kill(m_pid, signal);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  int m_reportFd = -1;
  int m_commandFd = -1;
};

// A reference's object id and its server's socket path.
struct SObjRefParts {
  std::uint64_t objectId = 0;
  std::string path;
  IID iid{};
};

inline SObjRefParts ParseObjRef(const std::vector<std::uint8_t>& bytes) {
  SObjRefParts parts;
  CRpcReader reader(bytes.data(), bytes.size());
  std::uint32_t u32 = 0;
  std::uint16_t u16 = 0;
  reader.GetU32(&u32);
  reader.GetU16(&u16);
  reader.GetU16(&u16);
  reader.GetGuid(&parts.iid);
  reader.GetU32(&u32);
  reader.GetU64(&parts.objectId);
  const std::uint8_t* pPath = nullptr;
  std::uint32_t cb = 0;
  if (reader.GetBlock(&pPath, &cb)) parts.path.assign(reinterpret_cast<const char*>(pPath), cb);
  return parts;
}

inline std::vector<std::uint8_t> StreamBytes(IStream* pStream) {
  STATSTG stat{};
  pStream->Stat(&stat, STATFLAG_NONAME);
  std::vector<std::uint8_t> bytes(stat.cbSize.QuadPart);
  LARGE_INTEGER zero{};
  pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG cbRead = 0;
  pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &cbRead);
  return bytes;
}

// A process that exports the object made by makeObject (table-strong unless
// told otherwise, so that any number of clients may unmarshal the
// reference) and serves until the test ends it.
class CServerProcess {
 public:
  CServerProcess(const std::function<IUnknown*()>& makeObject, REFIID iid, DWORD mshlflags = MSHLFLAGS_TABLESTRONG) {
    int result[2];
    int control[2];
    if (::pipe(result) != 0 || ::pipe(control) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(result[0]);
      ::close(control[1]);
      Serve(makeObject(), iid, mshlflags, result[1], control[0]);
    }
    ::close(result[1]);
    ::close(control[0]);
    m_controlFd = control[1];
    std::uint32_t cb = 0;
    if (ReadFull(result[0], &cb, sizeof(cb))) {
      m_objref.resize(cb);
      if (!ReadFull(result[0], m_objref.data(), cb)) m_objref.clear();
    }
    ::close(result[0]);
  }
  ~CServerProcess() {
    if (m_controlFd >= 0) ::close(m_controlFd);
    Kill();
  }
  CServerProcess(const CServerProcess&) = delete;
  CServerProcess& operator=(const CServerProcess&) = delete;

  const std::vector<std::uint8_t>& ObjRef() const { return m_objref; }
  SObjRefParts Parts() const { return ParseObjRef(m_objref); }

  template <class T>
  HRESULT Unmarshal(T** pp) const {
    CComPtr<IStream> stream;
    HRESULT hr = CRpcByteStream::Create(m_objref, &stream);
    if (SUCCEEDED(hr)) hr = CoUnmarshalInterface(stream, T::kIID, reinterpret_cast<void**>(pp));
    return hr;
  }

  void Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  [[noreturn]] static void Serve(IUnknown* pObject, REFIID iid, DWORD mshlflags, int resultFd, int controlFd) {
    CComPtr<IStream> stream;
    CRpcByteStream::Create({}, &stream);
    HRESULT hr = CoMarshalInterface(stream, iid, pObject, MSHCTX_LOCAL, nullptr, mshlflags);
    const std::vector<std::uint8_t> bytes = SUCCEEDED(hr) ? StreamBytes(stream) : std::vector<std::uint8_t>();
    const auto cb = static_cast<std::uint32_t>(bytes.size());
    WriteFull(resultFd, &cb, sizeof(cb));
    WriteFull(resultFd, bytes.data(), bytes.size());
    ::close(resultFd);
    char c;
    while (::read(controlFd, &c, 1) > 0) {
    }
    ::_exit(0);
  }

  pid_t m_pid = -1;
  int m_controlFd = -1;
  std::vector<std::uint8_t> m_objref;
};

}  // namespace RpcTest
