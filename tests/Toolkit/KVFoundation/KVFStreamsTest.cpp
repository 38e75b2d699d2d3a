/*
 * Tests KVFCreateStreamOnUri. Argument checks come first. Local paths and file URIs are opened
 * straight from disk. Every other URI is handed to an IVUDAUriAccessFactory, whose OpenUriAs
 * returns an accessor in a VARIANT, and that accessor's CreateStream yields the stream. The fake
 * factory records the URI and accessor name it was asked for. The fake accessor records the access
 * and share modes and always serves "remote". The fixture links the two fakes and keeps each alive
 * through a CComPtr<IUnknown>.
 */
#include <gtest/gtest.h>

#include <string>

#include "StreamTestSupport.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "family/DataServices/VUDAInterfaces.h"

namespace {

using namespace StreamTest;

// A stream accessor that records how it was asked and hands out a memory
// stream holding "remote".
class CFakeStreamAccessor : public CComObjectRootEx,
                            public IVUDAReadStreamAccessor,
                            public IVUDAWriteStreamAccessor {
 public:
  // With m_bWritable false, the write interface is refused before the normal lookup, so a write
  // request can be made to fail.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    if (!m_bWritable && riid == IVUDAWriteStreamAccessor::kIID) return E_NOINTERFACE;
    return QueryInterfaceFor<IVUDAReadStreamAccessor, IVUDAWriteStreamAccessor>(this, riid, ppv);
  }
  HRESULT GetUri(BSTR* pbstrUri) override {
    *pbstrUri = nullptr;
    return E_NOTIMPL;
  }
  // The modes recorded here are KVFCreateStreamOnUri's translation of its flags. Each call gets a
  // new 6-byte memory stream.
  HRESULT CreateStream(DWORD dwAccessMode, DWORD dwShareMode, IStream** ppStream) override {
    m_dwAccess = dwAccessMode;
    m_dwShare = dwShareMode;
    return KVFCreateMemoryStream("remote", 6, ppStream);
  }

  bool m_bWritable = true;
  DWORD m_dwAccess = 0;
  DWORD m_dwShare = 0;
};

// A factory that answers every URI with one accessor, in the VARIANT type
// chosen by the test.
class CFakeFactory : public CComObjectRootEx, public IVUDAUriAccessFactory {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IVUDAUriAccessFactory>(this, riid, ppv);
  }
  // VT_EMPTY leaves the variant empty. Any other non-object type carries lVal 7. VT_UNKNOWN and
  // VT_DISPATCH carry the accessor with an added reference, which the variant then owns.
  HRESULT OpenUriAs(BSTR bstrUri, BSTR bstrAccessor, VARIANT* pv) override {
    m_strUri = bstrUri;
    m_strAccessor = bstrAccessor;
    VariantInit(pv);
    if (m_vt == VT_EMPTY) return S_OK;
    pv->vt = m_vt;
    if (m_vt != VT_UNKNOWN && m_vt != VT_DISPATCH) {
      pv->lVal = 7;
      return S_OK;
    }
    pv->punkVal = static_cast<IVUDAReadStreamAccessor*>(m_pAccessor);
    m_pAccessor->AddRef();
    return S_OK;
  }

  // A borrowed pointer: the fixture's m_pAccessorRef keeps the accessor alive.
  CComObject<CFakeStreamAccessor>* m_pAccessor = nullptr;
  VARTYPE m_vt = VT_UNKNOWN;
  std::wstring m_strUri;
  std::wstring m_strAccessor;
};

class KVFCreateStreamOnUriTest : public ::testing::Test {
 protected:
  // The CComPtr members take the references that keep both fakes alive until the fixture is
  // destroyed.
  void SetUp() override {
    ASSERT_EQ(CComObject<CFakeStreamAccessor>::CreateInstance(&m_pAccessor), S_OK);
    m_pAccessorRef = static_cast<IVUDAReadStreamAccessor*>(m_pAccessor);
    ASSERT_EQ(CComObject<CFakeFactory>::CreateInstance(&m_pFactory), S_OK);
    m_pFactoryRef = static_cast<IVUDAUriAccessFactory*>(m_pFactory);
    m_pFactory->m_pAccessor = m_pAccessor;
  }

  CScratchFolder m_folder;
  CComObject<CFakeStreamAccessor>* m_pAccessor = nullptr;
  CComPtr<IUnknown> m_pAccessorRef;
  CComObject<CFakeFactory>* m_pFactory = nullptr;
  CComPtr<IUnknown> m_pFactoryRef;
};

TEST_F(KVFCreateStreamOnUriTest, ArgumentErrors) {
  const std::wstring strPath = Wide(m_folder.WriteFile("a.bin", "abc"));
  // A non-null sentinel shows that the function clears *ppStream on failure.
  IStream* pStream = reinterpret_cast<IStream*>(1);
  // No read or write flag, or a share flag alone, is invalid. So is a null or empty URI.
  EXPECT_EQ(KVFCreateStreamOnUri(strPath.c_str(), 0, &pStream), E_INVALIDARG);
  EXPECT_EQ(pStream, nullptr);
  EXPECT_EQ(KVFCreateStreamOnUri(strPath.c_str(), KVF_CREATESTREAM_SHARE_READ, &pStream), E_INVALIDARG);
  EXPECT_EQ(KVFCreateStreamOnUri(nullptr, KVF_CREATESTREAM_READ, &pStream), E_INVALIDARG);
  EXPECT_EQ(KVFCreateStreamOnUri(L"", KVF_CREATESTREAM_READ, &pStream), E_INVALIDARG);
  EXPECT_EQ(KVFCreateStreamOnUri(strPath.c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, nullptr), E_POINTER);
  // A null output pointer gives E_POINTER even when the flags are also invalid, so that check
  // comes first.
  EXPECT_EQ(KVFCreateStreamOnUri(strPath.c_str(), 0, nullptr), E_POINTER);
}

// Five spellings of one file must open it: the raw path, percent-escaped UTF-8, an upper-case
// scheme with localhost and lower-case escapes, "file:" with a query and fragment ignored, and an
// unescaped file URI. Each is opened read-only, denying writers, and Stat names the decoded path.
// The factory is never consulted.
TEST_F(KVFCreateStreamOnUriTest, PathsAndFileUrisOpenTheLocalFile) {
  m_folder.WriteFile("a b\xC3\xBC.bin", "local");
  const std::string strFolder = m_folder.Path().string();  // plain ASCII
  const std::wstring strFolderWide = Wide(m_folder.Path());
  const std::wstring uris[] = {
      strFolderWide + L"/a b\u00FC.bin",
      L"file://" + strFolderWide + L"/a%20b%C3%BC.bin",
      L"FILE://localhost" + strFolderWide + L"/a%20b%c3%bc.bin",
      L"file:" + strFolderWide + L"/a%20b%C3%BC.bin?query#fragment",
      L"file://" + strFolderWide + L"/a b\u00FC.bin",
  };
  for (const std::wstring& strUri : uris) {
    CComPtr<IStream> pStream;
    ASSERT_EQ(KVFCreateStreamOnUri(strUri.c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, &pStream), S_OK)
        << std::string(strUri.begin(), strUri.end());
    EXPECT_EQ(ReadRest(pStream), "local");
    STATSTG stat{};
    ASSERT_EQ(pStream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(std::wstring(stat.pwcsName), strFolderWide + L"/a b\u00FC.bin");
    EXPECT_EQ(stat.grfMode, STGM_READ | STGM_SHARE_DENY_WRITE) << "read, sharing read (and delete)";
    // Stat allocates the name with task memory, so the caller must free it.
    CoTaskMemFree(stat.pwcsName);
  }
  EXPECT_TRUE(m_pFactory->m_strUri.empty());
}

TEST_F(KVFCreateStreamOnUriTest, RelativePathOpensFromTheCurrentFolder) {
  m_folder.WriteFile("rel.bin", "rel");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(m_folder.Path());
  CComPtr<IStream> pStream;
  const HRESULT hr = KVFCreateStreamOnUri(L"rel.bin", KVF_CREATESTREAM_DEFAULT_READABLE, &pStream);
  // The old folder is restored before asserting, so a failure does not leave later tests in the
  // scratch folder.
  std::filesystem::current_path(cwd);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(ReadRest(pStream), "rel");
}

// Without a factory, every one of these fails with E_FAIL and a null stream. The list covers
// missing files, other schemes, a remote host, an empty file URI, an escaped NUL and
// 100,000-character texts.
TEST_F(KVFCreateStreamOnUriTest, WithoutADataSourceOtherUrisFail) {
  const std::wstring strMissing = Wide(m_folder.File("missing.bin"));
  const std::wstring uris[] = {
      strMissing,
      L"file://" + strMissing,
      L"http://example.invalid/a.jpg",
      L"file://otherhost/share/a.jpg",
      L"file://",
      L"file:///a%00b.jpg",
      L"upnp:uuid:1234",
      L"http://example.invalid/" + std::wstring(100000, L'a'),
      L"file:///" + std::wstring(100000, L'a'),
      std::wstring(100000, L'/'),
  };
  for (const std::wstring& strUri : uris) {
    IStream* pStream = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(KVFCreateStreamOnUri(strUri.c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, &pStream), E_FAIL)
        << std::string(strUri.begin(), strUri.begin() + std::min<size_t>(strUri.size(), 40));
    EXPECT_EQ(pStream, nullptr);
  }
}

// Access flags map READ to 1, WRITE to 2 and both to 3. Share flags map SHARE_READ to 1 and
// SHARE_WRITE to 2. DEFAULT_READABLE gives (1, 1). If the accessor lacks the write interface, a
// write request returns E_NOINTERFACE without calling CreateStream. In every case the factory used
// is handed back.
TEST_F(KVFCreateStreamOnUriTest, OtherUrisGoToTheGivenFactory) {
  struct SCase {
    DWORD dwFlags;
    bool bWritable;  // whether the accessor answers the writable interface
    HRESULT hr;
    DWORD dwAccess;
    DWORD dwShare;
  };
  const SCase cases[] = {
      {KVF_CREATESTREAM_DEFAULT_READABLE, true, S_OK, 1, 1},
      {KVF_CREATESTREAM_READ, true, S_OK, 1, 0},
      {KVF_CREATESTREAM_READ | KVF_CREATESTREAM_SHARE_WRITE, true, S_OK, 1, 2},
      {KVF_CREATESTREAM_WRITE | KVF_CREATESTREAM_SHARE_READ | KVF_CREATESTREAM_SHARE_WRITE, true, S_OK, 2, 3},
      {KVF_CREATESTREAM_READ | KVF_CREATESTREAM_WRITE, true, S_OK, 3, 0},
      {KVF_CREATESTREAM_WRITE, false, E_NOINTERFACE, 0, 0},
  };
  for (const SCase& c : cases) {
    m_pAccessor->m_bWritable = c.bWritable;
    // The modes are reset so that a case which never reaches CreateStream shows zeros.
    m_pAccessor->m_dwAccess = m_pAccessor->m_dwShare = 0;
    CComPtr<IStream> pStream;
    CComPtr<IUnknown> pFactoryOut;
    EXPECT_EQ(KVFCreateStreamOnUri(L"vuda://library/item/7", c.dwFlags, &pStream, m_pFactoryRef, &pFactoryOut), c.hr)
        << c.dwFlags;
    EXPECT_EQ(m_pFactory->m_strUri, L"vuda://library/item/7");
    EXPECT_EQ(m_pFactory->m_strAccessor, L"VUDA.Accessor.CreateStream");
    EXPECT_EQ(m_pAccessor->m_dwAccess, c.dwAccess) << c.dwFlags;
    EXPECT_EQ(m_pAccessor->m_dwShare, c.dwShare) << c.dwFlags;
    EXPECT_EQ(pFactoryOut.Get(), m_pFactoryRef.Get()) << "the factory used is handed out";
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(ReadRest(pStream), "remote");
    }
  }
}

// An accessor returned as VT_EMPTY or VT_I4 makes the call fail with a null stream, while
// VT_DISPATCH is accepted.
TEST_F(KVFCreateStreamOnUriTest, AnAccessorThatIsNoObjectFails) {
  const VARTYPE types[] = {VT_EMPTY, VT_I4};
  for (VARTYPE vt : types) {
    m_pFactory->m_vt = vt;
    IStream* pStream = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(KVFCreateStreamOnUri(L"vuda://x", KVF_CREATESTREAM_READ, &pStream, m_pFactoryRef), E_FAIL) << vt;
    EXPECT_EQ(pStream, nullptr);
  }
  m_pFactory->m_vt = VT_DISPATCH;
  CComPtr<IStream> pStream;
  EXPECT_EQ(KVFCreateStreamOnUri(L"vuda://x", KVF_CREATESTREAM_READ, &pStream, m_pFactoryRef), S_OK);
}

TEST_F(KVFCreateStreamOnUriTest, AnObjectThatIsNoFactoryIsReplacedByTheDefaultOne) {
  CComPtr<IUnknown> pFactoryOut;
  IStream* pStream = nullptr;
  EXPECT_EQ(KVFCreateStreamOnUri(L"vuda://x", KVF_CREATESTREAM_READ, &pStream, m_pAccessorRef, &pFactoryOut), E_FAIL);
  ASSERT_NE(pFactoryOut.Get(), nullptr);
  EXPECT_NE(pFactoryOut.Get(), m_pFactoryRef.Get());
  CComPtr<IVUDAUriAccessFactory> pFactory;
  EXPECT_EQ(pFactoryOut.QueryInterface(&pFactory), S_OK);
}

}  // namespace
