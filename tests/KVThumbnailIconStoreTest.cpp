// The thumbnail store object: argument checks, thumbnail states, extraction
// with fail markers, private and shared stores, deletion, eviction and faults
// of the file system. The extractor is a fake that hands out a real JPEG.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KVThumbnailIconStore.h"
#include "StoreTestSupport.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "platform/gdiplus/VectorPictures.h"

using namespace StoreTest;
using namespace std::chrono_literals;

namespace {

// Hands out a copy of its picture, or fails when it has none.
class CFakeExtractor : public CComObjectRootEx, public IKVThumbnailIconExtractor {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    // Answers only for IKVThumbnailIconExtractor; the store receives the fake through that
    // interface.
    return QueryInterfaceFor<IKVThumbnailIconExtractor>(this, riid, ppv);
  }
  // Records the size, the format, and whether a media type came with each call, for the tests to
  // inspect. The out stream is cleared first, so a failure hands back null. With no picture it
  // returns m_hrFailure; otherwise it returns a memory stream made from m_picture.
  HRESULT ExtractThumbnail(BSTR /*bstrUri*/, BSTR bstrMediaType, LONG lSize, LONG lFormat,
                           IStream** ppStream) override {
    ++m_nCalls;
    m_lLastSize = lSize;
    m_lLastFormat = lFormat;
    m_bMediaTypeGiven = bstrMediaType != nullptr;
    *ppStream = nullptr;
    if (m_picture.empty()) return m_hrFailure;
    return KVFCreateMemoryStream(m_picture.data(), m_picture.size(), ppStream);
  }
  // Not counted in m_nCalls. The store tests count only calls to ExtractThumbnail.
  HRESULT ExtractThumbnailWithSource(BSTR, BSTR, LONG, LONG, KVTHUMBNAIL_EXTRACT_SOURCE*, IStream**) override {
    return E_NOTIMPL;
  }

  // Tests empty it to make the fake fail, or fill it with bytes that do not decode so the store's
  // own save fails.
  std::vector<unsigned char> m_picture;
  // The code returned when the picture is empty. FailuresOfTheDiskOrOfPermissionsLeaveNoFailMarker
  // swaps it to see which codes leave a fail marker.
  HRESULT m_hrFailure = E_FAIL;
  std::atomic<int> m_nCalls{0};
  LONG m_lLastSize = 0;
  // -1 until the first call, so a recorded 0 shows that the store really asked for format 0.
  LONG m_lLastFormat = -1;
  bool m_bMediaTypeGiven = false;
};

// A store object as its class object makes it (FinalConstruct included).
HRESULT CreateStore(CComPtr<IKVThumbnailIconStore>& pStore, CKVThumbnailIconStore** ppObject = nullptr) {
  // CreateInstance runs FinalConstruct and returns an object with no references; pStore takes the
  // first. The raw pointer in ppObject is only good while pStore holds the object, and it gives
  // access to class calls such as SetExtractor.
  CComObject<CKVThumbnailIconStore>* pObject = nullptr;
  const HRESULT hr = CComObject<CKVThumbnailIconStore>::CreateInstance(&pObject);
  if (FAILED(hr)) return hr;
  pStore = pObject;
  if (ppObject) *ppObject = pObject;
  return hr;
}

bool RunQuietly(const std::string& strCommand) {
  // All output is discarded. Only exit status 0 counts as success.
  return std::system((strCommand + " >/dev/null 2>&1").c_str()) == 0;
}

// Makes a folder unwritable for the life of the object, root included (the
// immutable attribute); Active() is false where that is not possible.
class CUnwritableFolder {
 public:
  explicit CUnwritableFolder(const fs::path& folder) : m_strQuoted("'" + folder.string() + "'"), m_folder(folder) {
    // Root ignores permission bits, so for root the folder gets the immutable attribute through
    // chattr; other users get mode 0555. m_bActive records whether that worked.
    m_bActive = geteuid() == 0 ? RunQuietly("chattr +i " + m_strQuoted) : chmod(folder.c_str(), 0555) == 0;
  }
  ~CUnwritableFolder() {
    // Undoes only a change that was made, by the same route the constructor took: chattr -i for
    // root, mode 0755 otherwise.
    if (!m_bActive) return;
    if (geteuid() == 0) {
      RunQuietly("chattr -i " + m_strQuoted);
    } else {
      chmod(m_folder.c_str(), 0755);
    }
  }
  bool Active() const { return m_bActive; }

 private:
  // The path wrapped in single quotes for the chattr command line.
  std::string m_strQuoted;
  fs::path m_folder;
  bool m_bActive = false;
};

// Values for the bExtract argument of GetThumbnailUri.
constexpr VARIANT_BOOL kExtract = VARIANT_TRUE;
constexpr VARIANT_BOOL kNoExtract = VARIANT_FALSE;

class KVThumbnailIconStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty m_jpeg means the picture from convert is missing, and every test here needs it.
    ASSERT_FALSE(m_jpeg.empty()) << "ImageMagick's convert made no test picture";
    m_source = m_media.Path() / "photo.jpg";
    WriteFile(m_source, std::string(m_jpeg.begin(), m_jpeg.end()));
    // The source is dated an hour back, so a thumbnail written now is newer than it. Later
    // SetModified calls of -20ms move the source past the thumbnail.
    SetModified(m_source, -1h);
    m_uri = CComBSTR(WideFromUtf8(m_source.string()));
    ASSERT_EQ(CreateStore(m_pStore, &m_pObject), S_OK);
    CComObject<CFakeExtractor>* pFake = nullptr;
    ASSERT_EQ(CComObject<CFakeExtractor>::CreateInstance(&pFake), S_OK);
    // The cast picks the interface base. The CComPtr then holds the reference that keeps the fake
    // alive, while m_pFake only borrows it for inspection.
    m_pFakeHolder = static_cast<IKVThumbnailIconExtractor*>(pFake);
    m_pFake = pFake;
    m_pFake->m_picture = m_jpeg;
    m_pObject->SetExtractor(m_pFakeHolder);
  }

  // Starts at -1, so a state the store never wrote shows as -1.
  LONG State(BSTR bstrUri, BSTR bstrSoftware = nullptr, KVTHUMBNAIL_SIZE eSize = KVTHUMBNAIL_SIZE_LARGE) {
    LONG lState = -1;
    EXPECT_EQ(m_pStore->GetThumbnailState(bstrUri, bstrSoftware, eSize, &lState), S_OK);
    return lState;
  }
  // Writes the path out even when the call fails, so tests can check that a failed call leaves it
  // empty. A null pPath skips it.
  HRESULT GetUri(BSTR bstrUri, VARIANT_BOOL bExtract, std::wstring* pPath = nullptr, BSTR bstrSoftware = nullptr,
                 KVTHUMBNAIL_SIZE eSize = KVTHUMBNAIL_SIZE_LARGE) {
    CComBSTR bstrPath;
    const HRESULT hr = m_pStore->GetThumbnailUri(bstrUri, bstrSoftware, eSize, bExtract, &bstrPath);
    if (pPath) *pPath = bstrPath.ToWString();
    return hr;
  }
  // The file the store writes for a URI: root, then the size folder, then the name from
  // MakeThumbnailFileName converted to UTF-8.
  fs::path ThumbnailPath(const fs::path& root, const char* pszSize, BSTR bstrUri) const {
    return root / pszSize / Utf8FromWide(CKVThumbnailStoreUtils::MakeThumbnailFileName(bstrUri));
  }

  // Declared first, so it is bound before SetUp and the other members use it.
  const std::vector<unsigned char>& m_jpeg = TestJpeg();
  CDataHome m_home;
  CTempFolder m_media{"store-media"};
  fs::path m_source;
  CComBSTR m_uri;
  CComPtr<IKVThumbnailIconStore> m_pStore;
  CKVThumbnailIconStore* m_pObject = nullptr;
  CComPtr<IKVThumbnailIconExtractor> m_pFakeHolder;
  CFakeExtractor* m_pFake = nullptr;
};

}  // namespace

// A non-null state pointer is zeroed even when the URI then fails. GetThumbnailState reports a
// null URI as E_INVALIDARG, while the other methods use KV_E_INVALID_URI. When both the URI and
// the out pointer are null, the pointer's E_POINTER wins. Likewise, SaveThumbnail checks its
// picture before its URI.
TEST_F(KVThumbnailIconStoreTest, ArgumentChecksInTheirOrder) {
  CComBSTR bstrEmpty(L"");
  LONG lState = 77;
  EXPECT_EQ(m_pStore->GetThumbnailState(nullptr, nullptr, KVTHUMBNAIL_SIZE_LARGE, &lState), E_INVALIDARG);
  EXPECT_EQ(lState, 0) << "the state is cleared once its pointer is checked";
  EXPECT_EQ(m_pStore->GetThumbnailState(nullptr, nullptr, KVTHUMBNAIL_SIZE_LARGE, nullptr), E_POINTER);

  BSTR bstrPath = nullptr;
  EXPECT_EQ(m_pStore->GetThumbnailUri(bstrEmpty, nullptr, KVTHUMBNAIL_SIZE_LARGE, kExtract, &bstrPath),
            KV_E_INVALID_URI);
  EXPECT_EQ(bstrPath, nullptr);
  EXPECT_EQ(m_pStore->GetThumbnailUri(nullptr, nullptr, KVTHUMBNAIL_SIZE_LARGE, kExtract, nullptr), E_POINTER);

  // A non-null value that is not a stream. The store must hand back null in its place on failure.
  IStream* pStream = reinterpret_cast<IStream*>(&lState);
  EXPECT_EQ(m_pStore->LoadThumbnail(nullptr, nullptr, KVTHUMBNAIL_SIZE_LARGE, &pStream), KV_E_INVALID_URI);
  EXPECT_EQ(pStream, nullptr);
  pStream = reinterpret_cast<IStream*>(&lState);
  EXPECT_EQ(m_pStore->ExtractAndLoadThumbnail(bstrEmpty, nullptr, KVTHUMBNAIL_SIZE_LARGE, &pStream),
            KV_E_INVALID_URI);
  EXPECT_EQ(pStream, nullptr);
  EXPECT_EQ(m_pStore->LoadThumbnail(m_uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, nullptr), E_POINTER);
  EXPECT_EQ(m_pStore->ExtractAndLoadThumbnail(nullptr, nullptr, KVTHUMBNAIL_SIZE_LARGE, nullptr), E_POINTER);

  CComPtr<IStream> pPicture;
  ASSERT_EQ(KVFCreateMemoryStream(m_jpeg.data(), m_jpeg.size(), &pPicture), S_OK);
  EXPECT_EQ(m_pStore->SaveThumbnail(nullptr, nullptr, KVTHUMBNAIL_SIZE_LARGE, nullptr), E_POINTER);
  EXPECT_EQ(m_pStore->SaveThumbnail(nullptr, nullptr, KVTHUMBNAIL_SIZE_LARGE, pPicture), KV_E_INVALID_URI);
  EXPECT_EQ(m_pFake->m_nCalls, 0);
}

// All six methods refuse each case with E_INVALIDARG: dot names, a slash, an absolute path, an
// embedded NUL (the BSTR keeps its length of 3), and the sizes 0 and 100. Afterwards the home
// holds only Tarn/.thumbnails, so no folder was created and no extraction ran.
TEST_F(KVThumbnailIconStoreTest, SizesAndSoftwareNamesThatNameNoFolderAreRefused) {
  CComPtr<IStream> pPicture;
  ASSERT_EQ(KVFCreateMemoryStream(m_jpeg.data(), m_jpeg.size(), &pPicture), S_OK);
  const struct {
    CComBSTR software;
    KVTHUMBNAIL_SIZE eSize;
  } kCases[] = {
      {CComBSTR(L".."), KVTHUMBNAIL_SIZE_LARGE},  {CComBSTR(L"."), KVTHUMBNAIL_SIZE_LARGE},
      {CComBSTR(L"a/b"), KVTHUMBNAIL_SIZE_LARGE}, {CComBSTR(L"/tmp"), KVTHUMBNAIL_SIZE_LARGE},
      {CComBSTR(std::wstring(L"x\0y", 3)), KVTHUMBNAIL_SIZE_LARGE},
      {CComBSTR(), static_cast<KVTHUMBNAIL_SIZE>(100)}, {CComBSTR(), static_cast<KVTHUMBNAIL_SIZE>(0)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Utf8FromWide(c.software.ToWString()) + " size " + std::to_string(c.eSize));
    LONG lState = 0;
    CComBSTR bstrPath;
    CComPtr<IStream> pStream;
    EXPECT_EQ(m_pStore->GetThumbnailState(m_uri, c.software, c.eSize, &lState), E_INVALIDARG);
    EXPECT_EQ(m_pStore->GetThumbnailUri(m_uri, c.software, c.eSize, kExtract, &bstrPath), E_INVALIDARG);
    EXPECT_EQ(m_pStore->LoadThumbnail(m_uri, c.software, c.eSize, &pStream), E_INVALIDARG);
    EXPECT_EQ(m_pStore->ExtractAndLoadThumbnail(m_uri, c.software, c.eSize, &pStream), E_INVALIDARG);
    EXPECT_EQ(m_pStore->SaveThumbnail(m_uri, c.software, c.eSize, pPicture), E_INVALIDARG);
    EXPECT_EQ(m_pStore->DeleteThumbnail(m_uri, c.software, c.eSize, nullptr), E_INVALIDARG);
  }
  EXPECT_EQ(m_pFake->m_nCalls, 0);
  EXPECT_EQ(Entries(m_home.Path()), std::vector<std::string>{"Tarn"});
  EXPECT_EQ(Entries(m_home.Path() / "Tarn"), std::vector<std::string>{".thumbnails"});
}

// The first query under Player lays out its private store with fail, large, normal and small
// folders. With nothing cached, both loading and asking for the path without extraction give
// E_FAIL, and the fake is never called.
TEST_F(KVThumbnailIconStoreTest, NeverThumbnailedSourceHasNoThumbnail) {
  CComBSTR bstrPlayer(L"Player");
  EXPECT_EQ(State(m_uri, bstrPlayer), KVTHUMBNAIL_STATE_NONE);
  EXPECT_EQ(Entries(m_home.PrivateRoot("Player")), (std::vector<std::string>{"fail", "large", "normal", "small"}));
  CComPtr<IStream> pStream;
  EXPECT_EQ(m_pStore->LoadThumbnail(m_uri, bstrPlayer, KVTHUMBNAIL_SIZE_LARGE, &pStream), E_FAIL);
  EXPECT_EQ(GetUri(m_uri, kNoExtract, nullptr, bstrPlayer), E_FAIL);
  EXPECT_EQ(m_pFake->m_nCalls, 0);
}

// The first extraction for NORMAL asks the fake for size 128 and format 0, with no media type. It
// writes under the shared normal folder and returns that path. The second call is served from the
// file.
TEST_F(KVThumbnailIconStoreTest, ExtractedThumbnailIsValidUntilTheSourceChanges) {
  std::wstring strPath;
  ASSERT_EQ(GetUri(m_uri, kExtract, &strPath, nullptr, KVTHUMBNAIL_SIZE_NORMAL), S_OK);
  const fs::path thumbnail = ThumbnailPath(m_home.SharedRoot(), "normal", m_uri);
  EXPECT_EQ(strPath, WideFromUtf8(thumbnail.string()));
  EXPECT_TRUE(IsJpeg(ReadFile(thumbnail)));
  EXPECT_EQ(m_pFake->m_nCalls, 1);
  EXPECT_EQ(m_pFake->m_lLastSize, 128);
  EXPECT_EQ(m_pFake->m_lLastFormat, 0);
  EXPECT_FALSE(m_pFake->m_bMediaTypeGiven);

  // A cache hit asks nobody.
  ASSERT_EQ(GetUri(m_uri, kExtract, &strPath, nullptr, KVTHUMBNAIL_SIZE_NORMAL), S_OK);
  EXPECT_EQ(m_pFake->m_nCalls, 1);
  EXPECT_EQ(State(m_uri, nullptr, KVTHUMBNAIL_SIZE_NORMAL), KVTHUMBNAIL_STATE_VALID);
  EXPECT_EQ(State(m_uri, nullptr, KVTHUMBNAIL_SIZE_SMALL), KVTHUMBNAIL_STATE_NONE);

  // The source changes after the thumbnail was made.
  const std::vector<unsigned char> old = ReadFile(thumbnail);
  // 60ms of sleep and then a source time of now minus 20ms put the source about 40ms after the
  // thumbnail was written, which makes the state OUTDATED.
  std::this_thread::sleep_for(60ms);
  SetModified(m_source, -20ms);
  EXPECT_EQ(State(m_uri, nullptr, KVTHUMBNAIL_SIZE_NORMAL), KVTHUMBNAIL_STATE_OUTDATED);
  CComPtr<IStream> pStream;
  // LoadThumbnail never extracts, so the outdated bytes come back unchanged.
  ASSERT_EQ(m_pStore->LoadThumbnail(m_uri, nullptr, KVTHUMBNAIL_SIZE_NORMAL, &pStream), S_OK);
  EXPECT_EQ(StreamBytes(pStream), old) << "an out-of-date thumbnail is still handed out";
  EXPECT_EQ(m_pFake->m_nCalls, 1);

  // Asking with extraction makes it anew.
  ASSERT_EQ(GetUri(m_uri, kExtract, &strPath, nullptr, KVTHUMBNAIL_SIZE_NORMAL), S_OK);
  EXPECT_EQ(m_pFake->m_nCalls, 2);
  EXPECT_EQ(State(m_uri, nullptr, KVTHUMBNAIL_SIZE_NORMAL), KVTHUMBNAIL_STATE_VALID);
}

// A failed extraction leaves a 132-byte fail marker that starts with the PNG signature. One marker
// answers for every size. While the marker is newer than the source, the store returns E_FAIL
// without asking the fake. Once the source is touched, the state is NONE again and extraction
// runs.
TEST_F(KVThumbnailIconStoreTest, FailedExtractionIsRememberedUntilTheSourceChanges) {
  m_pFake->m_picture.clear();
  EXPECT_EQ(GetUri(m_uri, kExtract), E_FAIL);
  const fs::path marker = ThumbnailPath(m_home.SharedRoot(), "fail", m_uri);
  const std::vector<unsigned char> content = ReadFile(marker);
  ASSERT_EQ(content.size(), 132u) << "the fail marker holds the empty image";
  EXPECT_EQ(std::vector<unsigned char>(content.begin(), content.begin() + 8),
            (std::vector<unsigned char>{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a}));
  EXPECT_EQ(State(m_uri), KVTHUMBNAIL_STATE_FAILED);
  EXPECT_EQ(State(m_uri, nullptr, KVTHUMBNAIL_SIZE_SMALL), KVTHUMBNAIL_STATE_FAILED) << "one marker for all sizes";

  EXPECT_EQ(GetUri(m_uri, kExtract), E_FAIL);
  EXPECT_EQ(m_pFake->m_nCalls, 1) << "a fail marker answers at once";

  std::this_thread::sleep_for(60ms);
  SetModified(m_source, -20ms);
  EXPECT_EQ(State(m_uri), KVTHUMBNAIL_STATE_NONE);
  m_pFake->m_picture = m_jpeg;
  EXPECT_EQ(GetUri(m_uri, kExtract), S_OK);
  EXPECT_EQ(m_pFake->m_nCalls, 2);
  EXPECT_EQ(State(m_uri), KVTHUMBNAIL_STATE_VALID);
}

// The replacement's modification time is 48 hours older than the thumbnail, and its content is
// five bytes longer. OUTDATED is still required, so the comparison cannot rest on modification
// time alone.
TEST_F(KVThumbnailIconStoreTest, SourceReplacedByACopyWithAnOlderTimeIsOutdated) {
  ASSERT_EQ(GetUri(m_uri, kExtract), S_OK);
  ASSERT_EQ(State(m_uri), KVTHUMBNAIL_STATE_VALID);
  // cp -p, then mv: the copy keeps a modification time older than the
  // thumbnail, but the rename is later.
  std::this_thread::sleep_for(60ms);
  const fs::path copy = m_media.Path() / "copy.jpg";
  WriteFile(copy, std::string(m_jpeg.begin(), m_jpeg.end()) + "other");
  SetModified(copy, -48h);
  fs::rename(copy, m_source);
  EXPECT_EQ(State(m_uri), KVTHUMBNAIL_STATE_OUTDATED);
}

// Each of these codes is returned unchanged and leaves no marker and state NONE. A fail marker is
// written only for the plain E_FAIL.
TEST_F(KVThumbnailIconStoreTest, FailuresOfTheDiskOrOfPermissionsLeaveNoFailMarker) {
  m_pFake->m_picture.clear();
  const fs::path marker = ThumbnailPath(m_home.SharedRoot(), "fail", m_uri);
  for (const HRESULT hr : {E_ACCESSDENIED, HRESULT_FROM_WIN32(112) /* disk full */, STG_E_MEDIUMFULL,
                           STG_E_READFAULT, E_OUTOFMEMORY}) {
    m_pFake->m_hrFailure = hr;
    EXPECT_EQ(GetUri(m_uri, kExtract), hr);
    EXPECT_FALSE(fs::exists(marker)) << std::hex << hr;
    EXPECT_EQ(State(m_uri), KVTHUMBNAIL_STATE_NONE);
  }
  // A source that is gone cannot be judged either.
  m_pFake->m_hrFailure = E_FAIL;
  // Even plain E_FAIL leaves no marker once the source file is gone.
  fs::remove(m_source);
  EXPECT_EQ(GetUri(m_uri, kExtract), E_FAIL);
  EXPECT_FALSE(fs::exists(marker));
}

// Bytes that decode as no picture make the save fail. The path out parameter goes from "untouched"
// to empty, and ExtractAndLoadThumbnail hands back no stream. With the extractor set to null, both
// calls give E_UNEXPECTED and nothing reaches the large folder.
TEST_F(KVThumbnailIconStoreTest, NoPathIsReportedForAThumbnailThatWasNotStored) {
  // A picture nobody can decode fails at the save.
  m_pFake->m_picture.assign(100, 0x42);
  std::wstring strPath = L"untouched";
  EXPECT_EQ(GetUri(m_uri, kExtract, &strPath), E_FAIL);
  EXPECT_EQ(strPath, L"");
  CComPtr<IStream> pStream;
  EXPECT_EQ(m_pStore->ExtractAndLoadThumbnail(m_uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, &pStream), E_FAIL);
  EXPECT_FALSE(pStream);

  // Without an extractor.
  m_pObject->SetExtractor(nullptr);
  EXPECT_EQ(GetUri(m_uri, kExtract, &strPath), E_UNEXPECTED);
  EXPECT_EQ(m_pStore->ExtractAndLoadThumbnail(m_uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, &pStream), E_UNEXPECTED);
  EXPECT_TRUE(Entries(m_home.SharedRoot() / "large").empty());
}

TEST_F(KVThumbnailIconStoreTest, ExtractAndLoadHandsOutTheStoredPicture) {
  CComPtr<IStream> pStream;
  // The stream holds the stored JPEG, and SMALL is VALID afterwards.
  ASSERT_EQ(m_pStore->ExtractAndLoadThumbnail(m_uri, nullptr, KVTHUMBNAIL_SIZE_SMALL, &pStream), S_OK);
  ASSERT_TRUE(pStream);
  EXPECT_TRUE(IsJpeg(StreamBytes(pStream)));
  EXPECT_EQ(State(m_uri, nullptr, KVTHUMBNAIL_SIZE_SMALL), KVTHUMBNAIL_STATE_VALID);
}

// A state query for a source that no longer exists gives NONE and also deletes the thumbnail file.
TEST_F(KVThumbnailIconStoreTest, DeletedSourceLosesItsThumbnail) {
  ASSERT_EQ(GetUri(m_uri, kExtract), S_OK);
  const fs::path thumbnail = ThumbnailPath(m_home.SharedRoot(), "large", m_uri);
  ASSERT_TRUE(fs::exists(thumbnail));
  fs::remove(m_source);
  EXPECT_EQ(State(m_uri), KVTHUMBNAIL_STATE_NONE);
  EXPECT_FALSE(fs::exists(thumbnail));
}

// The caller's picture becomes Player's NORMAL thumbnail and is VALID at once, without any call to
// the fake.
TEST_F(KVThumbnailIconStoreTest, SavedPictureIsTheThumbnailAndSaveNeverExtracts) {
  CComPtr<IStream> pPicture;
  ASSERT_EQ(KVFCreateMemoryStream(m_jpeg.data(), m_jpeg.size(), &pPicture), S_OK);
  CComBSTR bstrPlayer(L"Player");
  ASSERT_EQ(m_pStore->SaveThumbnail(m_uri, bstrPlayer, KVTHUMBNAIL_SIZE_NORMAL, pPicture), S_OK);
  EXPECT_EQ(State(m_uri, bstrPlayer, KVTHUMBNAIL_SIZE_NORMAL), KVTHUMBNAIL_STATE_VALID);
  EXPECT_TRUE(IsJpeg(ReadFile(ThumbnailPath(m_home.PrivateRoot("Player"), "normal", m_uri))));
  EXPECT_EQ(m_pFake->m_nCalls, 0);
}

// A caller's picture is decoded as cover art is: raster formats only, so a
// PDF or an SVG is refused and leaves no thumbnail.
TEST_F(KVThumbnailIconStoreTest, SavedPictureMustBeARasterPicture) {
  CComBSTR bstrPlayer(L"Player");
  // Each vector picture must fail to save, must not make the state VALID, and must write no file.
  for (const std::string& data : {VectorTest::MinimalPdf(), VectorTest::BlueSquareSvg()}) {
    CComPtr<IStream> pPicture;
    ASSERT_EQ(KVFCreateMemoryStream(data.data(), data.size(), &pPicture), S_OK);
    EXPECT_TRUE(FAILED(m_pStore->SaveThumbnail(m_uri, bstrPlayer, KVTHUMBNAIL_SIZE_NORMAL, pPicture)));
    EXPECT_NE(State(m_uri, bstrPlayer, KVTHUMBNAIL_SIZE_NORMAL), KVTHUMBNAIL_STATE_VALID);
    EXPECT_FALSE(fs::exists(ThumbnailPath(m_home.PrivateRoot("Player"), "normal", m_uri)));
  }
}

// Software names choose private stores and compare with case: Player, player and Editor are three
// stores, all apart from the shared one. Null and the empty name both mean the shared store, which
// a second store object also reads from disk.
TEST_F(KVThumbnailIconStoreTest, StoresOfDifferentNamesAreSeparate) {
  CComBSTR bstrA(L"Player"), bstrB(L"Editor"), bstrCase(L"player"), bstrEmpty(L"");
  ASSERT_EQ(GetUri(m_uri, kExtract, nullptr, bstrA), S_OK);
  EXPECT_EQ(State(m_uri, bstrA), KVTHUMBNAIL_STATE_VALID);
  EXPECT_EQ(State(m_uri, bstrB), KVTHUMBNAIL_STATE_NONE);
  EXPECT_EQ(State(m_uri, bstrCase), KVTHUMBNAIL_STATE_NONE) << "names differing in case are two stores";
  EXPECT_EQ(State(m_uri, nullptr), KVTHUMBNAIL_STATE_NONE);

  // The empty name is the shared store, as is null.
  ASSERT_EQ(GetUri(m_uri, kExtract, nullptr, bstrEmpty), S_OK);
  EXPECT_EQ(State(m_uri, nullptr), KVTHUMBNAIL_STATE_VALID);
  // So is another store object's shared store.
  CComPtr<IKVThumbnailIconStore> pOther;
  ASSERT_EQ(CreateStore(pOther), S_OK);
  LONG lState = 0;
  ASSERT_EQ(pOther->GetThumbnailState(m_uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, &lState), S_OK);
  EXPECT_EQ(lState, KVTHUMBNAIL_STATE_VALID);
}

// On a private store that does not exist, the call gives E_FAIL and does not create the store. On
// the shared store with nothing cached it gives S_OK, and a null URI gives E_FAIL. It removes a
// stored thumbnail, and likewise a fail marker, which brings the state back to NONE.
TEST_F(KVThumbnailIconStoreTest, DeleteThumbnailOrItsFailMarker) {
  CComBSTR bstrNever(L"Never");
  EXPECT_EQ(m_pStore->DeleteThumbnail(m_uri, bstrNever, KVTHUMBNAIL_SIZE_LARGE, nullptr), E_FAIL)
      << "a private store that was never made";
  EXPECT_FALSE(fs::exists(m_home.PrivateRoot("Never")));
  EXPECT_EQ(m_pStore->DeleteThumbnail(m_uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, nullptr), S_OK) << "nothing cached";
  EXPECT_EQ(m_pStore->DeleteThumbnail(nullptr, nullptr, KVTHUMBNAIL_SIZE_LARGE, nullptr), E_FAIL) << "no path";

  ASSERT_EQ(GetUri(m_uri, kExtract), S_OK);
  EXPECT_EQ(m_pStore->DeleteThumbnail(m_uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, nullptr), S_OK);
  EXPECT_EQ(State(m_uri), KVTHUMBNAIL_STATE_NONE);

  m_pFake->m_picture.clear();
  EXPECT_EQ(GetUri(m_uri, kExtract), E_FAIL);
  ASSERT_EQ(State(m_uri), KVTHUMBNAIL_STATE_FAILED);
  EXPECT_EQ(m_pStore->DeleteThumbnail(m_uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, nullptr), S_OK);
  EXPECT_FALSE(fs::exists(ThumbnailPath(m_home.SharedRoot(), "fail", m_uri)));
  EXPECT_EQ(State(m_uri), KVTHUMBNAIL_STATE_NONE);
}

// A file named Player in the private store's place blocks its creation, so extraction gives
// E_FAIL. Once the file is gone, the next call builds the store, so the object did not keep the
// earlier failure.
TEST_F(KVThumbnailIconStoreTest, PrivateStoreThatCouldNotBeBuiltIsTriedAgain) {
  CComBSTR bstrPlayer(L"Player");
  const fs::path blocker = m_home.Path() / "Tarn" / "Player";
  WriteFile(blocker, "not a folder");
  EXPECT_EQ(State(m_uri, bstrPlayer), KVTHUMBNAIL_STATE_NONE);
  EXPECT_EQ(GetUri(m_uri, kExtract, nullptr, bstrPlayer), E_FAIL);

  fs::remove(blocker);
  EXPECT_EQ(GetUri(m_uri, kExtract, nullptr, bstrPlayer), S_OK);
  EXPECT_EQ(State(m_uri, bstrPlayer), KVTHUMBNAIL_STATE_VALID);
}

TEST_F(KVThumbnailIconStoreTest, UnwritableStoreFolderReportsFailure) {
  // Skipped when neither chattr (as root) nor chmod took effect. Otherwise the save fails with
  // E_FAIL, an empty path and state NONE.
  CUnwritableFolder unwritable(m_home.SharedRoot() / "large");
  if (!unwritable.Active()) GTEST_SKIP() << "cannot make a folder unwritable here (root without chattr +i)";
  std::wstring strPath;
  EXPECT_EQ(GetUri(m_uri, kExtract, &strPath), E_FAIL);
  EXPECT_EQ(strPath, L"");
  EXPECT_EQ(State(m_uri), KVTHUMBNAIL_STATE_NONE);
}

TEST_F(KVThumbnailIconStoreTest, SymbolicLinkLoopInTheStoreTreeIsHarmless) {
  // One link points back at the shared root and one across to normal. The new store object is
  // created afterwards, so measuring its tree on the first write meets both cycles, and extraction
  // must still succeed.
  fs::create_directory_symlink(m_home.SharedRoot(), m_home.SharedRoot() / "large" / "loop");
  fs::create_directory_symlink(m_home.SharedRoot() / "normal", m_home.SharedRoot() / "small" / "up");
  CComPtr<IKVThumbnailIconStore> pStore;
  CKVThumbnailIconStore* pObject = nullptr;
  ASSERT_EQ(CreateStore(pStore, &pObject), S_OK);
  pObject->SetExtractor(m_pFakeHolder);
  CComBSTR bstrPath;
  EXPECT_EQ(pStore->GetThumbnailUri(m_uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, kExtract, &bstrPath), S_OK);
}

// Eviction runs over stores of more than 1,000,000,000 bytes, made of sparse
// files prepared before the store object measures them.
class KVThumbnailIconStoreEvictionTest : public KVThumbnailIconStoreTest {
 protected:
  // A sparse file of cbSize bytes under the given size folder, dated age back. This pushes the
  // store past 1,000,000,000 bytes without writing that much data.
  void Place(const char* pszSize, const char* pszName, long long cbSize, std::chrono::nanoseconds age) {
    const fs::path path = m_home.SharedRoot() / pszSize / pszName;
    fs::create_directories(path.parent_path());
    MakeSparseFile(path, cbSize);
    SetModified(path, -age);
  }
  // A new store object over the prepared tree, with the fake extractor.
  void Reopen() {
    // The old object is released before a new one is made over the prepared tree. The fake is
    // handed to the new object.
    m_pStore.Release();
    ASSERT_EQ(CreateStore(m_pStore, &m_pObject), S_OK);
    m_pObject->SetExtractor(m_pFakeHolder);
  }
  // The names left in one size folder of the shared store.
  std::vector<std::string> Left(const char* pszSize) { return Entries(m_home.SharedRoot() / pszSize); }
};

// Two large files of 600,000,000 bytes put the store over the limit. SaveThumbnail adds a normal
// file and evicts nothing. The following extraction removes only the oldest large file, "older"
// (3h), and keeps "old" beside the new thumbnail. The older normal and small files stay.
TEST_F(KVThumbnailIconStoreEvictionTest, OldestLargeFilesGoFirstBeforeTheNextThumbnail) {
  Place("large", "older", 600'000'000, 3h);
  Place("large", "old", 600'000'000, 2h);
  Place("normal", "normal-oldest", 10, 9h);
  Place("small", "small-oldest", 10, 10h);
  Reopen();
  // SaveThumbnail never evicts.
  CComPtr<IStream> pPicture;
  ASSERT_EQ(KVFCreateMemoryStream(m_jpeg.data(), m_jpeg.size(), &pPicture), S_OK);
  CComBSTR bstrOther(L"/elsewhere/other.jpg");
  ASSERT_EQ(m_pStore->SaveThumbnail(bstrOther, nullptr, KVTHUMBNAIL_SIZE_NORMAL, pPicture), S_OK);
  EXPECT_EQ(Left("large").size(), 2u);

  ASSERT_EQ(GetUri(m_uri, kExtract), S_OK);
  const std::string strThumbnail = Utf8FromWide(CKVThumbnailStoreUtils::MakeThumbnailFileName(m_uri.m_str));
  EXPECT_EQ(Left("large"), (std::vector<std::string>{strThumbnail, "old"}));
  EXPECT_EQ(Left("normal").size(), 2u);
  EXPECT_EQ(Left("small"), std::vector<std::string>{"small-oldest"});
}

// The 1,200,000,000-byte ballast keeps the store over the limit, but small files are never
// evicted. large-1 goes first, then normal files oldest first: normal-1 and normal-2. normal-3 and
// the fail marker are left.
TEST_F(KVThumbnailIconStoreEvictionTest, LargeThenNormalThenFailMarkersButNeverSmall) {
  Place("small", "ballast", 1'200'000'000, 10h);
  Place("large", "large-1", 1'000'000, 1h);
  Place("normal", "normal-1", 3'000'000, 3h);
  Place("normal", "normal-2", 3'000'000, 2h);
  Place("normal", "normal-3", 3'000'000, 1h);
  Place("fail", "marker", 10, 9h);
  Reopen();
  ASSERT_EQ(GetUri(m_uri, kExtract), S_OK);
  EXPECT_EQ(Left("large").size(), 1u) << "only the new thumbnail";
  EXPECT_EQ(Left("normal"), std::vector<std::string>{"normal-3"}) << "5,000,000 bytes freed, one file over";
  EXPECT_EQ(Left("fail"), std::vector<std::string>{"marker"});
  EXPECT_EQ(Left("small"), std::vector<std::string>{"ballast"});
}

// A store object measures its tree when the size is first needed, not when
// it is made (a cache hit never walks the tree): what other processes put
// there in between is counted.
TEST_F(KVThumbnailIconStoreEvictionTest, TheTreeIsMeasuredWhenTheFirstThumbnailIsWritten) {
  // Reopen comes before the files are placed, yet "old" is still evicted. So the tree was measured
  // at the write, not when the object was created.
  Reopen();
  Place("small", "ballast", 1'200'000'000, 10h);
  Place("large", "old", 1'000'000, 2h);
  ASSERT_EQ(GetUri(m_uri, kExtract), S_OK);
  const std::string strThumbnail = Utf8FromWide(CKVThumbnailStoreUtils::MakeThumbnailFileName(m_uri.m_str));
  EXPECT_EQ(Left("large"), std::vector<std::string>{strThumbnail});
}

TEST_F(KVThumbnailIconStoreEvictionTest, ThumbnailUsedLatelySurvivesOlderOnes) {
  Place("small", "ballast", 1'200'000'000, 10h);
  Reopen();
  std::vector<CComBSTR> uris;
  for (const char* pszName : {"second.jpg", "third.jpg"}) {
    const fs::path source = m_media.Path() / pszName;
    WriteFile(source, std::string(m_jpeg.begin(), m_jpeg.end()));
    SetModified(source, -1h);
    uris.emplace_back(WideFromUtf8(source.string()));
  }
  for (BSTR bstr : {m_uri.m_str, uris[0].m_str}) {
    CComPtr<IStream> pPicture;
    ASSERT_EQ(KVFCreateMemoryStream(m_jpeg.data(), m_jpeg.size(), &pPicture), S_OK);
    ASSERT_EQ(m_pStore->SaveThumbnail(bstr, nullptr, KVTHUMBNAIL_SIZE_LARGE, pPicture), S_OK);
  }
  // Backdates the two saved thumbnails, m_uri's to 2h and second's to 1h, with "big" at 30
  // minutes. Once m_uri's is loaded, the extraction for third.jpg evicts second's thumbnail and
  // big, and keeps m_uri's.
  SetModified(ThumbnailPath(m_home.SharedRoot(), "large", m_uri), -2h);
  SetModified(ThumbnailPath(m_home.SharedRoot(), "large", uris[0]), -1h);
  Place("large", "big", 6'000'000, 30min);

  // Loading the oldest thumbnail stamps it as used.
  CComPtr<IStream> pStream;
  ASSERT_EQ(m_pStore->LoadThumbnail(m_uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, &pStream), S_OK);
  ASSERT_EQ(GetUri(uris[1], kExtract), S_OK);
  std::vector<std::string> expected{Utf8FromWide(CKVThumbnailStoreUtils::MakeThumbnailFileName(m_uri.m_str)),
                                    Utf8FromWide(CKVThumbnailStoreUtils::MakeThumbnailFileName(uris[1].m_str))};
  // Sorted to match the order in which Left lists the folder.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Left("large"), expected);
}
