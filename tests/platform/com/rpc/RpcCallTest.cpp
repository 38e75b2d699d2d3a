// Calls through a proxy into an object of another process, and what the
// transport does with peers that misbehave, go away or are someone else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "RpcTestSupport.h"
#include "TestCalls.h"
#include "platform/com/Bstr.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcSocket.h"
#include "platform/com/rpc/RpcWriter.h"

namespace {

using RpcTest::CServerProcess;

// The object the server process exports. Block's pipes connect it to the
// test: it writes a byte when entered and returns once it reads one.
class CTestCalls final : public ITestCalls {
 public:
  // Uses the write end of the entered pipe and the read end of the release pipe; the fixture
  // closes all four ends in TearDown.
  CTestCalls(int enteredFd, int releaseFd) : m_enteredFd(enteredFd), m_releaseFd(releaseFd) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceFor<ITestCalls>(this, riid, ppv); }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override { return --m_cRef; }  // lives as long as its process

  // The out-string is the input plus an exclamation mark; a null input stays null. The long is lIn
  // plus the size's value: with lIn 5, the echo test expects 256 + 5 for TESTSIZE_LARGE.
  HRESULT Echo(BSTR bstrIn, LONG lIn, VARIANT_BOOL bFlag, TESTSIZE eSize, BSTR* pbstrOut, LONG* plOut,
               TESTSOURCE* peOut) override {
    if (!pbstrOut || !plOut || !peOut) return E_POINTER;
    *pbstrOut = bstrIn ? SysAllocString((std::wstring(bstrIn, SysStringLen(bstrIn)) + L"!").c_str()) : nullptr;
    *plOut = lIn + eSize;
    *peOut = bFlag == VARIANT_TRUE ? TESTSOURCE_FLAGGED : TESTSOURCE_NONE;
    return S_OK;
  }
  // Reverses whatever bytes arrive: the streams test sends {1,2,3,4,5} positioned at 2 and expects
  // {5,4,3} back.
  HRESULT Reverse(IStream* pIn, IStream** ppOut) override {
    if (!pIn || !ppOut) return E_INVALIDARG;
    std::vector<std::uint8_t> bytes = RpcTest::StreamBytes(pIn);
    std::reverse(bytes.begin(), bytes.end());
    return CRpcByteStream::Create(std::move(bytes), ppOut);
  }
  // Fills both outputs yet fails, so tests can check that the caller's outputs come back cleared.
  HRESULT Fail(BSTR* pbstrOut, LONG* plOut) override {
    *pbstrOut = SysAllocString(L"left behind");
    *plOut = 42;
    return E_FAIL;
  }
  // Signals entry through one pipe, then waits on the other, so the test holds the call open for
  // as long as it needs.
  HRESULT Block() override {
    char c = 1;
    RpcTest::WriteFull(m_enteredFd, &c, 1);
    RpcTest::ReadFull(m_releaseFd, &c, 1);
    return S_OK;
  }
  // SIGKILL ends the server process before any reply is written, so the return is never reached.
  HRESULT Die() override {
    ::kill(::getpid(), SIGKILL);
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_cRef{1};
  int m_enteredFd;
  int m_releaseFd;
};

class RpcCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pipes exist before the server is started, so the object its factory builds has
    // descriptors to use.
    ASSERT_EQ(::pipe(m_entered), 0);
    ASSERT_EQ(::pipe(m_release), 0);
    ASSERT_TRUE(RpcTest::LoadProxyStubModule());
    m_server = std::make_unique<CServerProcess>(
        [this] { return MakeObject(); }, IID_ITestCalls);
    ASSERT_FALSE(m_server->ObjRef().empty());
  }
  void TearDown() override {
    // The server goes first, before the pipe ends its object uses are closed.
    m_server.reset();
    for (int fd : {m_entered[0], m_entered[1], m_release[0], m_release[1]}) ::close(fd);
  }

  IUnknown* MakeObject() { return new CTestCalls(m_entered[1], m_release[0]); }
  CComPtr<ITestCalls> Connect() const {
    CComPtr<ITestCalls> calls;
    // Each call unmarshals the server's reference anew, giving a fresh proxy; on failure calls
    // stays empty and the failure is recorded.
    EXPECT_EQ(m_server->Unmarshal(&calls), S_OK);
    return calls;
  }
  // An Echo through a fresh proxy: whether the server still serves.
  static void ExpectEchoes(ITestCalls* pCalls) {
    BSTR bstr = nullptr;
    LONG l = 0;
    TESTSOURCE e = TESTSOURCE_NONE;
    CComBSTRHolder in(SysAllocString(L"ping"));
    ASSERT_EQ(pCalls->Echo(in.bstr, 1, VARIANT_FALSE, TESTSIZE_SMALL, &bstr, &l, &e), S_OK);
    EXPECT_STREQ(bstr, L"ping!");
    SysFreeString(bstr);
  }
  // Fail, whether the object's failure or the transport's, leaves the
  // out-parameters cleared.
  static void ExpectFailClears(ITestCalls* pCalls, HRESULT hrExpected) {
    // Non-null sentinels show that the outputs were really overwritten on failure.
    BSTR bstr = reinterpret_cast<BSTR>(1);
    LONG l = 7;
    EXPECT_EQ(pCalls->Fail(&bstr, &l), hrExpected);
    EXPECT_EQ(bstr, nullptr);
    EXPECT_EQ(l, 0);
  }
  void WaitUntilEntered() const {
    char c;
    ASSERT_TRUE(RpcTest::ReadFull(m_entered[0], &c, 1));
  }
  void ReleaseBlocked() const {
    char c = 1;
    ASSERT_TRUE(RpcTest::WriteFull(m_release[1], &c, 1));
  }
  // A raw connection to the server, past its greeting.
  CRpcSocket RawConnection() const { return RawConnection(*m_server); }
  // The server sends a greeting frame first, so a raw connection must read it and check its hr
  // before sending calls.
  static CRpcSocket RawConnection(const CServerProcess& server) {
    CRpcSocket socket;
    EXPECT_EQ(CRpcSocket::Connect(server.Parts().path, &socket), S_OK);
    SRpcFrameHeader greeting;
    std::vector<std::uint8_t> payload;
    EXPECT_EQ(socket.ReceiveFrame(&greeting, &payload, RpcFrame::CallTimeoutMs(), RpcFrame::CallTimeoutMs()), S_OK);
    EXPECT_EQ(greeting.hr, S_OK);
    return socket;
  }

  // Asks the exported object for another interface over socket: the
  // reference's bytes, empty on failure.
  std::vector<std::uint8_t> QueryRemote(CRpcSocket& socket, REFIID riid) const {
    // The payload of a method-0 call is the IID asked for, since method 0 is QueryInterface (the
    // unknown-method test shows it failing without an IID).
    CRpcWriter iid;
    iid.PutGuid(riid);
    SRpcFrameHeader call;
    call.kind = ERpcFrameKind::kCall;
    // A fixed callId is enough because each request waits for its reply before the next is sent.
    call.callId = 1;
    call.objectId = m_server->Parts().objectId;
    call.iid = m_server->Parts().iid;
    call.iMethod = 0;
    SRpcFrameHeader reply;
    std::vector<std::uint8_t> payload;
    // A failed send, a failed receive and a failed remote call all yield an empty vector.
    if (FAILED(socket.SendFrame(call, iid.Bytes(), RpcFrame::CallTimeoutMs())) ||
        FAILED(socket.ReceiveFrame(&reply, &payload, RpcFrame::CallTimeoutMs(), RpcFrame::CallTimeoutMs())) ||
        FAILED(reply.hr)) {
      return {};
    }
    return payload;
  }
  // Waits until the server has let objectId go: RPC_E_INVALID_OBJECT then.
  // A call of a slot the interface lacks shows whether the object is still
  // there, without claiming it.
  static HRESULT WaitUntilGone(const CServerProcess& server, std::uint64_t objectId) {
    CRpcSocket socket = RawConnection(server);
    SRpcFrameHeader call;
    call.kind = ERpcFrameKind::kCall;
    call.objectId = objectId;
    call.iid = IID_ITestCalls;
    // Slot 42 lies past the interface's methods, so a live object answers RPC_E_INVALIDMETHOD and
    // a released one RPC_E_INVALID_OBJECT.
    call.iMethod = 42;
    SRpcFrameHeader reply;
    // Polls up to 1000 times, 10 ms apart after the first try, so about ten seconds at most; a
    // transport error ends the wait with that error.
    for (int attempt = 0; attempt < 1000 && reply.hr != RPC_E_INVALID_OBJECT; ++attempt) {
      if (attempt) ::usleep(10000);
      std::vector<std::uint8_t> payload;
      HRESULT hr = socket.SendFrame(call, {}, RpcFrame::CallTimeoutMs());
      if (SUCCEEDED(hr)) hr = socket.ReceiveFrame(&reply, &payload, RpcFrame::CallTimeoutMs(), RpcFrame::CallTimeoutMs());
      if (FAILED(hr)) return hr;
    }
    // Once the bound is reached, the last answer is returned, so a caller expecting
    // RPC_E_INVALID_OBJECT sees the mismatch.
    return reply.hr;
  }

  // Frees the BSTR on scope exit; SysFreeString accepts null, so the null-input case needs no
  // special handling.
  struct CComBSTRHolder {
    explicit CComBSTRHolder(BSTR b) : bstr(b) {}
    ~CComBSTRHolder() { SysFreeString(bstr); }
    BSTR bstr;
  };

  // Declared first so it is destroyed last, after the server whose socket lives under it.
  RpcTest::CRuntimeDir m_runtime;
  // Index 0 is the read end and 1 the write end once SetUp's pipe calls fill them.
  int m_entered[2] = {-1, -1};
  int m_release[2] = {-1, -1};
  std::unique_ptr<CServerProcess> m_server;
};

TEST_F(RpcCallTest, EchoCarriesEveryTypeBothWays) {
  CComPtr<ITestCalls> calls = Connect();
  ASSERT_TRUE(calls);
  struct SCase {
    const wchar_t* pszIn;  // null: a null BSTR
    VARIANT_BOOL bFlag;
    TESTSIZE eSize;
    const wchar_t* pszOut;
    LONG lOut;
    TESTSOURCE eOut;
  };
  // lOut is 5 plus the size's value: 256 + 5 for TESTSIZE_LARGE and 64 + 5 for TESTSIZE_SMALL.
  // Empty text, text with a character beyond the BMP, and a null BSTR must each round-trip
  // distinctly, and null must come back null, not empty.
  const SCase cases[] = {
      {L"file:///tmp/a b.jpg", VARIANT_TRUE, TESTSIZE_LARGE, L"file:///tmp/a b.jpg!", 256 + 5, TESTSOURCE_FLAGGED},
      {L"", VARIANT_FALSE, TESTSIZE_SMALL, L"!", 64 + 5, TESTSOURCE_NONE},
      {L"\u00e9t\u00e9 \U0001F600", VARIANT_FALSE, TESTSIZE_SMALL, L"\u00e9t\u00e9 \U0001F600!", 64 + 5, TESTSOURCE_NONE},
      {nullptr, VARIANT_TRUE, TESTSIZE_SMALL, nullptr, 64 + 5, TESTSOURCE_FLAGGED},
  };
  for (const SCase& c : cases) {
    CComBSTRHolder in(c.pszIn ? SysAllocString(c.pszIn) : nullptr);
    // Sentinels no reply would produce, so each output is known to have been written.
    BSTR bstrOut = reinterpret_cast<BSTR>(1);
    LONG lOut = -1;
    TESTSOURCE eOut = static_cast<TESTSOURCE>(-1);
    ASSERT_EQ(calls->Echo(in.bstr, 5, c.bFlag, c.eSize, &bstrOut, &lOut, &eOut), S_OK);
    if (c.pszOut) EXPECT_STREQ(bstrOut, c.pszOut);
    else EXPECT_EQ(bstrOut, nullptr);
    EXPECT_EQ(lOut, c.lOut);
    EXPECT_EQ(eOut, c.eOut);
    SysFreeString(bstrOut);
  }
  // A null out-pointer reaches the object as null.
  BSTR bstrOut = nullptr;
  LONG lOut = 0;
  // The object's own E_POINTER check on the null peOut is what comes back, showing the null was
  // passed through.
  EXPECT_EQ(calls->Echo(nullptr, 0, VARIANT_FALSE, TESTSIZE_SMALL, &bstrOut, &lOut, nullptr), E_POINTER);
}

TEST_F(RpcCallTest, StreamsTravelByValueAndFailuresClearOutParameters) {
  CComPtr<ITestCalls> calls = Connect();
  ASSERT_TRUE(calls);
  CComPtr<IStream> in;
  ASSERT_EQ(CRpcByteStream::Create({1, 2, 3, 4, 5}, &in), S_OK);
  LARGE_INTEGER two{};
  two.QuadPart = 2;
  // Positioned at 2, so only {3, 4, 5} travel.
  ASSERT_EQ(in->Seek(two, STREAM_SEEK_SET, nullptr), S_OK);
  CComPtr<IStream> out;
  ASSERT_EQ(calls->Reverse(in, &out), S_OK);
  // The bytes from the stream's position on; the caller's position stays.
  EXPECT_EQ(RpcTest::StreamBytes(out), (std::vector<std::uint8_t>{5, 4, 3}));
  ULARGE_INTEGER position{};
  LARGE_INTEGER zero{};
  in->Seek(zero, STREAM_SEEK_CUR, &position);
  EXPECT_EQ(position.QuadPart, 2u);

  // A non-null sentinel that the E_INVALIDARG reply must still leave null.
  IStream* pOut = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(calls->Reverse(nullptr, &pOut), E_INVALIDARG);
  EXPECT_EQ(pOut, nullptr);

  ExpectFailClears(calls, E_FAIL);
}

TEST_F(RpcCallTest, UnknownObjectOrMethodIsAnswered) {
  const RpcTest::SObjRefParts parts = m_server->Parts();
  struct SCase {
    std::uint64_t objectId;
    IID iid;
    std::uint32_t iMethod;
    HRESULT hr;
  };
  // No case sends a payload. A wrong object id or interface gives RPC_E_INVALID_OBJECT, and slot
  // 42 lies past the methods. The real slots 3 and 0 fail while reading their missing arguments.
  const SCase cases[] = {
      {parts.objectId + 1000, parts.iid, 3, RPC_E_INVALID_OBJECT},
      {parts.objectId, IID_IUnknown, 3, RPC_E_INVALID_OBJECT},
      {parts.objectId, parts.iid, 42, RPC_E_INVALIDMETHOD},
      {parts.objectId, parts.iid, 3, RPC_E_SERVER_CANTUNMARSHAL_DATA},  // no arguments for Echo
      {parts.objectId, parts.iid, 0, RPC_E_SERVER_CANTUNMARSHAL_DATA},  // QueryInterface without an IID
  };
  CRpcSocket socket = RawConnection();
  // Rising ids let each reply be matched to its call.
  std::uint32_t callId = 1;
  for (const SCase& c : cases) {
    SRpcFrameHeader call;
    call.kind = ERpcFrameKind::kCall;
    call.callId = callId++;
    call.objectId = c.objectId;
    call.iid = c.iid;
    call.iMethod = c.iMethod;
    ASSERT_EQ(socket.SendFrame(call, {}, RpcFrame::CallTimeoutMs()), S_OK);
    SRpcFrameHeader reply;
    std::vector<std::uint8_t> payload;
    ASSERT_EQ(socket.ReceiveFrame(&reply, &payload, RpcFrame::CallTimeoutMs(), RpcFrame::CallTimeoutMs()), S_OK);
    EXPECT_EQ(reply.kind, ERpcFrameKind::kReply);
    EXPECT_EQ(reply.callId, call.callId);
    EXPECT_EQ(reply.hr, c.hr) << c.iMethod;
    EXPECT_TRUE(payload.empty());
  }
}

TEST_F(RpcCallTest, BadFrameClosesOnlyItsConnection) {
  const RpcTest::SObjRefParts parts = m_server->Parts();
  SRpcFrameHeader good;
  good.magic = RpcFrame::kMagic;
  good.version = RpcFrame::kVersion;
  good.kind = ERpcFrameKind::kCall;
  good.objectId = parts.objectId;
  good.iid = parts.iid;
  good.iMethod = 3;
  struct SCase {
    const char* pszName;
    SRpcFrameHeader header;
    std::size_t cbSent;  // of the header; the connection's writing side closes after it
  };
  // Each case starts from a valid header and changes one field below; cbSent decides how many
  // header bytes go out before the write side shuts.
  SCase cases[] = {{"garbled", good, RpcFrame::kHeaderSize},
                   {"oversized", good, RpcFrame::kHeaderSize},
                   {"truncated header", good, RpcFrame::kHeaderSize / 2},
                   {"truncated payload", good, RpcFrame::kHeaderSize},
                   {"reply kind", good, RpcFrame::kHeaderSize},
                   {"truncated one-way payload", good, RpcFrame::kHeaderSize}};
  cases[0].header.magic = 0x12345678;
  // One byte over the limit.
  cases[1].header.cbPayload = RpcFrame::kMaxPayload + 1;
  // Promises 100 payload bytes that never come; the one-way case does the same.
  cases[3].header.cbPayload = 100;
  cases[4].header.kind = ERpcFrameKind::kReply;
  cases[5].header.kind = ERpcFrameKind::kOneWayCall;
  cases[5].header.cbPayload = 100;
  // Each case uses its own connection, which the server must drop without a reply. The Echo
  // afterwards shows that the server still serves others.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    CRpcSocket socket = RawConnection();
    std::uint8_t bytes[RpcFrame::kHeaderSize];
    RpcFrame::EncodeHeader(c.header, bytes);
    ASSERT_EQ(socket.SendAll(bytes, c.cbSent, RpcFrame::CallTimeoutMs()), S_OK);
    ::shutdown(socket.Fd(), SHUT_WR);
    SRpcFrameHeader reply;
    std::vector<std::uint8_t> payload;
    EXPECT_EQ(socket.ReceiveFrame(&reply, &payload, RpcFrame::CallTimeoutMs(), RpcFrame::CallTimeoutMs()),
              RPC_E_DISCONNECTED);
  }
  ExpectEchoes(Connect());
}

TEST_F(RpcCallTest, PeerOfAnotherUserIsRefused) {
  // Through the owner-only folder, another user cannot even reach the socket.
  EXPECT_EQ(RpcTest::RunInChild([this] {
              CComPtr<ITestCalls> calls;
              return RpcTest::BecomeNobody() ? m_server->Unmarshal(&calls) : E_UNEXPECTED;
            }),
            E_ACCESSDENIED);
  // With the folder and socket opened up, the server refuses the peer itself
  // and closes the connection.
  const std::string path = m_server->Parts().path;
  const std::string folder = std::filesystem::path(path).parent_path();
  // Opens every level to others: the runtime folder, the socket folder and the socket file.
  ASSERT_EQ(::chmod(m_runtime.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  EXPECT_EQ(RpcTest::RunInChild([&path] {
              if (!RpcTest::BecomeNobody()) return E_UNEXPECTED;
              CRpcSocket socket;
              HRESULT hr = CRpcSocket::Connect(path, &socket);
              if (FAILED(hr)) return hr;
              SRpcFrameHeader greeting;
              std::vector<std::uint8_t> payload;
              const int timeoutMs = RpcFrame::CallTimeoutMs();
              hr = socket.ReceiveFrame(&greeting, &payload, timeoutMs, timeoutMs);
              // The server still greets, but with E_ACCESSDENIED in hr, and then closes. The child
              // maps exactly that sequence to E_ACCESSDENIED and anything else to E_FAIL.
              if (FAILED(hr) || greeting.hr != E_ACCESSDENIED) return E_FAIL;
              return socket.ReceiveFrame(&greeting, &payload, timeoutMs, timeoutMs) == RPC_E_DISCONNECTED
                         ? E_ACCESSDENIED
                         : E_FAIL;
            }),
            E_ACCESSDENIED);
  ExpectEchoes(Connect());
}

TEST_F(RpcCallTest, ClientDyingMidCallLeavesServerServing) {
  // The child makes a call that blocks in the server and is killed while waiting.
  const pid_t client = ::fork();
  if (client == 0) {
    CComPtr<ITestCalls> calls;
    if (SUCCEEDED(m_server->Unmarshal(&calls))) calls->Block();
    ::_exit(0);
  }
  // Waits until the server has entered Block, so the kill lands mid-call.
  WaitUntilEntered();
  ::kill(client, SIGKILL);
  ::waitpid(client, nullptr, 0);
  // The server answers a new client while the dead client's call is still blocked.
  ExpectEchoes(Connect());
  // The dead client's call returns into a closed connection.
  ReleaseBlocked();
  // The server keeps serving after its reply meets the closed connection.
  ExpectEchoes(Connect());
}

TEST_F(RpcCallTest, DeadClientsReferenceIsLetGo) {
  // A normal reference: the object stays exported while its proxy lives.
  CServerProcess server([this] { return MakeObject(); }, IID_ITestCalls, MSHLFLAGS_NORMAL);
  const pid_t client = ::fork();
  if (client == 0) {
    CComPtr<ITestCalls> calls;
    // Gone without releasing: _exit runs no destructor.
    ::_exit(SUCCEEDED(server.Unmarshal(&calls)) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(client, &status, 0), client);
  // Exit status 0 confirms the child unmarshaled before leaving.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The server lets the reference go once it has seen the connection close.
  EXPECT_EQ(WaitUntilGone(server, server.Parts().objectId), RPC_E_INVALID_OBJECT);
  CComPtr<ITestCalls> calls;
  // With the object let go, its reference no longer unmarshals.
  EXPECT_EQ(server.Unmarshal(&calls), RPC_E_INVALID_OBJECT);
}

TEST_F(RpcCallTest, ReferenceHandedToAClientThatNeverClaimsItIsLetGo) {
  // A remote QueryInterface on a raw connection hands out two references;
  // a proxy claims one of them, then the connection closes.
  std::vector<std::uint8_t> unclaimed;
  CComPtr<ITestCalls> claimed;
  {
    CRpcSocket socket = RawConnection();
    // Kept as raw bytes and never unmarshaled, so only the server's own cleanup can release it.
    unclaimed = QueryRemote(socket, IID_ITestCalls);
    CComPtr<IStream> stream;
    ASSERT_EQ(CRpcByteStream::Create(QueryRemote(socket, IID_ITestCalls), &stream), S_OK);
    ASSERT_EQ(CoUnmarshalInterface(stream, IID_ITestCalls, reinterpret_cast<void**>(&claimed)), S_OK);
  }
  // Checked after the block, so the raw socket has already closed when the wait starts.
  ASSERT_FALSE(unclaimed.empty());
  EXPECT_EQ(WaitUntilGone(*m_server, RpcTest::ParseObjRef(unclaimed).objectId), RPC_E_INVALID_OBJECT);
  // The claimed reference still works after the raw connection that delivered it has closed.
  ExpectEchoes(claimed);
  // The object itself stays exported.
  ExpectEchoes(Connect());
}

TEST_F(RpcCallTest, ServerKilledWhileClientWaitsGivesDisconnected) {
  CComPtr<ITestCalls> calls = Connect();
  ASSERT_TRUE(calls);
  // Die kills the server before it replies, so the waiting proxy gets RPC_E_DISCONNECTED.
  EXPECT_EQ(calls->Die(), RPC_E_DISCONNECTED);
  // A transport failure still clears the out-parameters.
  ExpectFailClears(calls, RPC_E_DISCONNECTED);
}

TEST_F(RpcCallTest, StalledServerEndsTheWaitAtTheBound) {
  CComPtr<ITestCalls> calls = Connect();
  ASSERT_TRUE(calls);
  // Lowers the static call bound to 200 ms so the blocked call times out quickly; it is restored
  // to 30000 below.
  RpcFrame::SetCallTimeoutMs(200);
  EXPECT_EQ(calls->Block(), RPC_E_TIMEOUT);
  // The connection is left between frames: the proxy does not use it again.
  EXPECT_EQ(calls->Block(), RPC_E_DISCONNECTED);
  RpcFrame::SetCallTimeoutMs(30000);
  // Releases the server's stuck Block before checking that a new connection is still served.
  ReleaseBlocked();
  ExpectEchoes(Connect());
}

}  // namespace
