// The socket folder's rules, and references read back in their own process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "RpcTestSupport.h"
#include "TestCalls.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcEndpoint.h"
#include "platform/com/rpc/RpcServer.h"

namespace {

// SocketFolder creates kvcom under the runtime folder with mode 0700 on its first call and accepts
// it unchanged on later calls. Each case below then spoils it and expects E_ACCESSDENIED.
TEST(RpcEndpointTest, SocketFolderIsOursAlone) {
  RpcTest::CRuntimeDir runtime;
  const std::string folder = runtime.Path() + "/kvcom";
  std::string found;
  // Made owner-only on first use, and taken as it is after.
  ASSERT_EQ(RpcEndpoint::SocketFolder(&found), S_OK);
  EXPECT_EQ(found, folder);
  struct stat info {};
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  // The 07777 mask keeps only the permission, setuid, setgid and sticky bits, leaving out the file
  // type.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(RpcEndpoint::SocketFolder(&found), S_OK);

  struct SCase {
    const char* pszName;
    std::function<void()> spoil;
  };
  const SCase refused[] = {
      {"open to others", [&] { ::chmod(folder.c_str(), 0755); }},
      {"group may search", [&] { ::chmod(folder.c_str(), 0710); }},
      {"another user's", [&] { ::chown(folder.c_str(), 65534, 65534); }},
      {"a symbolic link", [&] {
         ::rmdir(folder.c_str());
         ::symlink(runtime.Path().c_str(), folder.c_str());
       }},
      {"a file", [&] {
         ::unlink(folder.c_str());
         ::close(::creat(folder.c_str(), 0600));
       }},
  };
  // The cases share one path and run in order. The link case removes the directory it finds, and
  // the file case unlinks that link, so their order matters.
  for (const SCase& c : refused) {
    SCOPED_TRACE(c.pszName);
    c.spoil();
    EXPECT_EQ(RpcEndpoint::SocketFolder(&found), E_ACCESSDENIED);
  }
}

// An unset variable and a relative path both count as missing, and no other folder is tried
// instead.
TEST(RpcEndpointTest, NoRuntimeFolderNoFallback) {
  const std::string saved = ::getenv("XDG_RUNTIME_DIR") ? ::getenv("XDG_RUNTIME_DIR") : "";
  std::string found;
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(RpcEndpoint::SocketFolder(&found), HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND));
  ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
  EXPECT_EQ(RpcEndpoint::SocketFolder(&found), HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND));
  // The variable is restored only if it was set and nonempty.
  if (!saved.empty()) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// Counts references without ever deleting itself, so it can live on the stack. Tests read m_cRef
// to see whether the marshaling table still holds it; the starting 1 is the stack's own reference.
class CCountedCalls final : public ITestCalls {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceFor<ITestCalls>(this, riid, ppv); }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override { return --m_cRef; }
  HRESULT Echo(BSTR, LONG, VARIANT_BOOL, TESTSIZE, BSTR*, LONG*, TESTSOURCE*) override { return E_NOTIMPL; }
  HRESULT Reverse(IStream*, IStream**) override { return E_NOTIMPL; }
  HRESULT Fail(BSTR*, LONG*) override { return E_FAIL; }
  HRESULT Block() override { return S_OK; }
  HRESULT Die() override { return S_OK; }

  std::atomic<ULONG> m_cRef{1};
};

// Writes a reference to pObject into a new in-memory stream, then rewinds it so a reader starts at
// its first byte. Each step runs only if the one before succeeded.
HRESULT Marshal(IUnknown* pObject, DWORD mshlflags, IStream** ppStream) {
  HRESULT hr = CRpcByteStream::Create({}, ppStream);
  if (SUCCEEDED(hr)) hr = CoMarshalInterface(*ppStream, IID_ITestCalls, pObject, MSHCTX_LOCAL, nullptr, mshlflags);
  LARGE_INTEGER zero{};
  if (SUCCEEDED(hr)) hr = (*ppStream)->Seek(zero, STREAM_SEEK_SET, nullptr);
  return hr;
}

// Rewinds first so one stream can be read repeatedly; the seek's result is ignored.
HRESULT Unmarshal(IStream* pStream, ITestCalls** ppCalls) {
  LARGE_INTEGER zero{};
  pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return CoUnmarshalInterface(pStream, IID_ITestCalls, reinterpret_cast<void**>(ppCalls));
}

TEST(MarshalInProcessTest, OwnReferenceGivesTheObjectItself) {
  RpcTest::CRuntimeDir runtime;
  ASSERT_TRUE(RpcTest::LoadProxyStubModule());
  CCountedCalls object;

  // A normal reference is read once; the table lets the object go then.
  CComPtr<IStream> normal;
  ASSERT_EQ(Marshal(&object, MSHLFLAGS_NORMAL, &normal), S_OK);
  CComPtr<ITestCalls> calls;
  ASSERT_EQ(Unmarshal(normal, &calls), S_OK);
  // In the same process, unmarshaling yields the object pointer itself rather than a proxy.
  EXPECT_EQ(calls.Get(), static_cast<ITestCalls*>(&object));
  calls = nullptr;
  // Back to 1 after release, so the one read also dropped the table's reference; a second read
  // then finds nothing.
  EXPECT_EQ(object.m_cRef.load(), 1u);
  EXPECT_EQ(Unmarshal(normal, &calls), RPC_E_INVALID_OBJECT);

  // A table-strong one as often as asked, until its data is released.
  CComPtr<IStream> strong;
  ASSERT_EQ(Marshal(&object, MSHLFLAGS_TABLESTRONG, &strong), S_OK);
  // Both reads succeed, and each pointer is released at the end of its iteration.
  for (int i = 0; i < 2; ++i) {
    CComPtr<ITestCalls> again;
    EXPECT_EQ(Unmarshal(strong, &again), S_OK);
  }
  LARGE_INTEGER zero{};
  // CoReleaseMarshalData reads the reference from the stream, so the position must be back at the
  // start.
  strong->Seek(zero, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(CoReleaseMarshalData(strong), S_OK);
  EXPECT_EQ(object.m_cRef.load(), 1u);
  EXPECT_EQ(Unmarshal(strong, &calls), RPC_E_INVALID_OBJECT);
}

TEST(MarshalInProcessTest, RefusesWhatItCannotMarshal) {
  RpcTest::CRuntimeDir runtime;
  ASSERT_TRUE(RpcTest::LoadProxyStubModule());
  CCountedCalls object;
  CComPtr<IStream> stream;
  ASSERT_EQ(CRpcByteStream::Create({}, &stream), S_OK);
  // An interface the object lacks; one without a proxy/stub class.
  const IID unknown{0x7c2a4e10, 0x1b3d, 0x4f5e, {0x8a, 0x9b, 0x0c, 0x1d, 0x2e, 0x3f, 0x40, 0x7f}};
  // CCountedCalls answers only through QueryInterfaceFor<ITestCalls>, so marshaling it as IStream
  // gets E_NOINTERFACE.
  EXPECT_EQ(CoMarshalInterface(stream, IID_IStream, &object, MSHCTX_LOCAL, nullptr, MSHLFLAGS_NORMAL), E_NOINTERFACE);
  // A null output gives E_INVALIDARG; a real one gives REGDB_E_IIDNOTREG, because this IID has no
  // proxy/stub class.
  EXPECT_EQ(CoGetPSClsid(unknown, nullptr), E_INVALIDARG);
  CLSID clsid{};
  EXPECT_EQ(CoGetPSClsid(unknown, &clsid), REGDB_E_IIDNOTREG);
  // Bytes that are no reference.
  CComPtr<IStream> garbage;
  ASSERT_EQ(CRpcByteStream::Create(std::vector<std::uint8_t>(64, 0xAB), &garbage), S_OK);
  CComPtr<ITestCalls> calls;
  EXPECT_EQ(CoUnmarshalInterface(garbage, IID_ITestCalls, reinterpret_cast<void**>(&calls)), RPC_E_INVALID_OBJREF);
}

TEST(MarshalInProcessTest, NoServerWithoutRuntimeFolder) {
  // The process's server starts once: only a process without one shows it.
  if (!CRpcServer::Instance().Path().empty()) GTEST_SKIP() << "this process already serves";
  ASSERT_TRUE(RpcTest::LoadProxyStubModule());
  // runtime supplies the folder that is put back into XDG_RUNTIME_DIR below.
  RpcTest::CRuntimeDir runtime;
  ::unsetenv("XDG_RUNTIME_DIR");
  CCountedCalls object;
  CComPtr<IStream> stream;
  ASSERT_EQ(CRpcByteStream::Create({}, &stream), S_OK);
  EXPECT_EQ(CoMarshalInterface(stream, IID_ITestCalls, &object, MSHCTX_LOCAL, nullptr, MSHLFLAGS_NORMAL),
            HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND));
  // The failed marshal left no reference on the object.
  EXPECT_EQ(object.m_cRef.load(), 1u);
  // A failed start is tried again.
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  EXPECT_EQ(CoMarshalInterface(stream, IID_ITestCalls, &object, MSHCTX_LOCAL, nullptr, MSHLFLAGS_NORMAL), S_OK);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(CoReleaseMarshalData(stream), S_OK);
  // Releasing the marshaled data dropped the table's reference, so only the stack's remains.
  EXPECT_EQ(object.m_cRef.load(), 1u);
}

}  // namespace
