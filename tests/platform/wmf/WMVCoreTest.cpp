// The Windows Media Format runtime module: its loading, and the synchronous
// reader's header attributes on WMA files made here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Toolkit/KVFoundation/KVFStreams.h"
#include "platform/wmf/AsfFixture.h"
#include "platform/wmf/WMVCore.h"

namespace {

namespace fs = std::filesystem;

constexpr char kCollectionId[] = "00112233-4455-6677-8899-AABBCCDDEEFF";
// The same GUID as kCollectionId. GuidBytes' little-endian fields let the stored 16 bytes be
// copied straight into this struct on a little-endian machine.
constexpr GUID kCollectionGuid{0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};

CComPtr<IStream> StreamOnBytes(const std::string& data) {
  CComPtr<IStream> pStream;
  KVFCreateMemoryStream(data.data(), data.size(), &pStream);
  return pStream;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One value of an attribute, read the way the component reads it: first the
// sizes, then the value.
struct SValue {
  HRESULT hr = E_FAIL;
  WMT_ATTR_DATATYPE eType = WMT_TYPE_DWORD;
  // 0xFFFF lets a test tell whether the reader wrote a language index; hr stays E_FAIL until a
  // call succeeds.
  WORD wLangIndex = 0xFFFF;
  std::wstring strName;
  std::vector<BYTE> vecData;
};

// The WMA is built once for the suite; each test gets a fresh, unopened reader and its header
// interface.
class SyncReaderTest : public ::testing::Test {
 protected:
  // One WMA for the suite: a GUID collection id, text, bytes, a GUID of the
  // wrong length, and a DWORD of stream 1.
  static void SetUpTestSuite() {
    s_dir = fs::temp_directory_path() / ("kv-wmf-" + std::to_string(::getpid()));
    fs::create_directories(s_dir);
    s_wma = s_dir / "tagged.wma";
    ASSERT_TRUE(AsfFixture::MakeWma(s_wma));
    ASSERT_TRUE(AsfFixture::AddGuid(s_wma, "WM/WMCollectionID", AsfFixture::GuidBytes(kCollectionId)));
    // Twelve bytes, not sixteen: a GUID-typed attribute of the wrong length.
    ASSERT_TRUE(AsfFixture::AddGuid(s_wma, "WM/ShortGuid", std::string(12, '\x5A')));
    ASSERT_TRUE(AsfFixture::AddBytes(s_wma, "WM/Blob", std::string("\x01\x02\x03", 3)));
    ASSERT_TRUE(AsfFixture::AddText(s_wma, "WM/AlbumTitle", "Grüße"));
    // Stream 1 rather than 0 puts this one in the Metadata object, not at file level.
    ASSERT_TRUE(AsfFixture::AddDWord(s_wma, "WM/StreamValue", 77, 1));
  }
  static void TearDownTestSuite() { fs::remove_all(s_dir); }

  void SetUp() override {
    ASSERT_EQ(WMCreateSyncReader(nullptr, 0, &m_pReader), S_OK);
    ASSERT_TRUE(m_pReader);
    // The header interface is the same reader's, so it sees what OpenStream parsed.
    ASSERT_EQ(m_pReader.QueryInterface(&m_pHeader), S_OK);
  }

  HRESULT Open(const std::string& data) { return m_pReader->OpenStream(StreamOnBytes(data)); }
  HRESULT OpenFixture() { return Open(ReadFile(s_wma)); }

  // Asks twice: first with no buffer for the count, then with a buffer of that size. A null pwLang
  // takes any language; a pointer keeps only that language.
  std::vector<WORD> Indices(WORD wStream, const wchar_t* pszName, WORD* pwLang = nullptr) {
    WORD wCount = 0;
    EXPECT_EQ(m_pHeader->GetAttributeIndices(wStream, pszName, pwLang, nullptr, &wCount), S_OK);
    std::vector<WORD> vecIndices(wCount);
    if (wCount) {
      EXPECT_EQ(m_pHeader->GetAttributeIndices(wStream, pszName, pwLang, vecIndices.data(), &wCount), S_OK);
    }
    return vecIndices;
  }

  // The first call gives the name length in wchar_t, terminator included, and the data length in
  // bytes. The second call fills buffers of those sizes.
  SValue Value(WORD wStream, WORD wIndex) {
    SValue value;
    WORD wNameLen = 0;
    DWORD dwLength = 0;
    value.hr = m_pHeader->GetAttributeByIndexEx(wStream, wIndex, nullptr, &wNameLen, &value.eType, nullptr, nullptr,
                                                &dwLength);
    if (FAILED(value.hr)) return value;
    std::vector<wchar_t> name(wNameLen);
    value.vecData.resize(dwLength);
    value.hr = m_pHeader->GetAttributeByIndexEx(wStream, wIndex, name.data(), &wNameLen, &value.eType,
                                                &value.wLangIndex, value.vecData.data(), &dwLength);
    if (!name.empty()) value.strName = name.data();
    return value;
  }

  // The value of the one attribute of that name at file level.
  SValue FileAttribute(const wchar_t* pszName) {
    const std::vector<WORD> vecIndices = Indices(0, pszName);
    EXPECT_EQ(vecIndices.size(), 1u) << "attribute " << pszName;
    // When nothing matched, a default SValue with hr E_FAIL comes back instead of an index into an
    // empty vector.
    return vecIndices.empty() ? SValue{} : Value(0, vecIndices[0]);
  }

  static inline fs::path s_dir;
  static inline fs::path s_wma;
  CComPtr<IWMSyncReader> m_pReader;
  CComPtr<IWMHeaderInfo3> m_pHeader;
};

TEST_F(SyncReaderTest, ReportsEachTypeOfFileLevelAttribute) {
  ASSERT_EQ(OpenFixture(), S_OK);

  const SValue id = FileAttribute(L"WM/WMCollectionID");
  ASSERT_EQ(id.hr, S_OK);
  EXPECT_EQ(id.strName, L"WM/WMCollectionID");
  EXPECT_EQ(id.eType, WMT_TYPE_GUID);
  ASSERT_EQ(id.vecData.size(), sizeof(GUID));
  GUID guid;
  std::memcpy(&guid, id.vecData.data(), sizeof guid);
  EXPECT_EQ(guid, kCollectionGuid);
  // 0 and not the 1 it was written with, because PatchToGuid zeroed the language.
  EXPECT_EQ(id.wLangIndex, 0);

  // A GUID of another length is reported as it is, for the caller to refuse.
  const SValue shortGuid = FileAttribute(L"WM/ShortGuid");
  EXPECT_EQ(shortGuid.eType, WMT_TYPE_GUID);
  EXPECT_EQ(shortGuid.vecData, std::vector<BYTE>(12, 0x5A));

  const SValue blob = FileAttribute(L"WM/Blob");
  EXPECT_EQ(blob.eType, WMT_TYPE_BINARY);
  EXPECT_EQ(blob.vecData, (std::vector<BYTE>{1, 2, 3}));
  // Still 1, the language InMetadataLibrary gave it.
  EXPECT_EQ(blob.wLangIndex, 1);

  const SValue text = FileAttribute(L"WM/AlbumTitle");
  EXPECT_EQ(text.eType, WMT_TYPE_STRING);
  // Five characters plus the terminator: the value's length counts its NUL.
  ASSERT_EQ(text.vecData.size(), 6 * sizeof(wchar_t));
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(text.vecData.data())), L"Grüße");
}

TEST_F(SyncReaderTest, StreamAttributesAreNotTheFilesAndLanguagesFilter) {
  ASSERT_EQ(OpenFixture(), S_OK);
  // A stream's attribute is found only under its own stream number.
  EXPECT_TRUE(Indices(0, L"WM/StreamValue").empty());
  const std::vector<WORD> vecIndices = Indices(1, L"WM/StreamValue");
  ASSERT_EQ(vecIndices.size(), 1u);
  const SValue value = Value(1, vecIndices[0]);
  EXPECT_EQ(value.eType, WMT_TYPE_DWORD);
  ASSERT_EQ(value.vecData.size(), 4u);
  DWORD dw = 0;
  std::memcpy(&dw, value.vecData.data(), 4);
  EXPECT_EQ(dw, 77u);

  WORD wLanguage = 1;
  // The blob keeps language 1 and the collection id was patched to 0, so filtering by 1 keeps only
  // the blob.
  EXPECT_EQ(Indices(0, L"WM/Blob", &wLanguage).size(), 1u);
  EXPECT_TRUE(Indices(0, L"WM/WMCollectionID", &wLanguage).empty());
  EXPECT_TRUE(Indices(0, L"wm/wmcollectionid").empty());  // names are exact
}

TEST_F(SyncReaderTest, BuffersTooSmallAndBadIndicesAreRefused) {
  ASSERT_EQ(OpenFixture(), S_OK);
  const std::vector<WORD> vecIndices = Indices(0, L"WM/WMCollectionID");
  ASSERT_EQ(vecIndices.size(), 1u);
  const WORD wIndex = vecIndices[0];

  WORD wNoRoom = 0;
  WORD wIndexBuffer = 0xFFFF;
  // A count of 0 with a buffer is too small: the count needed, 1, is returned and the buffer is
  // left as it was.
  EXPECT_EQ(m_pHeader->GetAttributeIndices(0, L"WM/WMCollectionID", nullptr, &wIndexBuffer, &wNoRoom),
            WMF_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(wNoRoom, 1);
  EXPECT_EQ(wIndexBuffer, 0xFFFF);

  // Too little room for the value, then for the name: nothing is written,
  // the sizes needed are given.
  BYTE value[16];
  std::memset(value, 0xEE, sizeof value);
  wchar_t name[4] = {L'x', L'x', L'x', L'x'};
  WORD wNameLen = 0;
  WMT_ATTR_DATATYPE eType = WMT_TYPE_DWORD;
  // One byte short of the 16 a GUID needs.
  DWORD dwLength = 15;
  EXPECT_EQ(m_pHeader->GetAttributeByIndexEx(0, wIndex, nullptr, &wNameLen, &eType, nullptr, value, &dwLength),
            WMF_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(dwLength, 16u);
  EXPECT_EQ(value[0], 0xEE);
  // Four characters for a name that needs 18: the 17 of WM/WMCollectionID and its terminator.
  wNameLen = 4;
  EXPECT_EQ(m_pHeader->GetAttributeByIndexEx(0, wIndex, name, &wNameLen, &eType, nullptr, nullptr, &dwLength),
            WMF_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(wNameLen, 18);
  EXPECT_EQ(name[0], L'x');

  // An index the stream does not have, and missing out-parameters.
  EXPECT_EQ(m_pHeader->GetAttributeByIndexEx(0, 999, nullptr, &wNameLen, &eType, nullptr, nullptr, &dwLength),
            E_INVALIDARG);
  // The length pointer is required even when no value buffer is given.
  EXPECT_EQ(m_pHeader->GetAttributeByIndexEx(0, wIndex, nullptr, &wNameLen, &eType, nullptr, nullptr, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(m_pHeader->GetAttributeIndices(0, nullptr, nullptr, nullptr, &wNoRoom), E_INVALIDARG);
}

TEST_F(SyncReaderTest, ContentThatIsNotAsfIsRefused) {
  WORD wCount = 0;
  // Before any stream is opened, the header cannot be queried.
  EXPECT_EQ(m_pHeader->GetAttributeIndices(0, L"WM/WMCollectionID", nullptr, nullptr, &wCount), E_UNEXPECTED);

  const std::string wma = ReadFile(s_wma);
  const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
  // Empty data, text, a JPEG header and the WMA's first 40 bytes, whose header is cut short, are
  // all refused.
  for (const std::string& data : {std::string(), std::string("not a media file"), jpeg, wma.substr(0, 40)}) {
    EXPECT_EQ(Open(data), WMF_E_INVALID_DATA) << data.size() << " bytes";
  }
  // A failed open leaves the reader as unopened as before.
  EXPECT_EQ(m_pHeader->GetAttributeIndices(0, L"WM/WMCollectionID", nullptr, nullptr, &wCount), E_UNEXPECTED);
  EXPECT_EQ(m_pReader->OpenStream(nullptr), E_INVALIDARG);
}

TEST(WMVCoreLoaderTest, AFolderWithoutTheModuleStandsForAMachineWithoutIt) {
  const fs::path empty = fs::temp_directory_path() / ("kv-wmf-none-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  // A folder without the module makes loading fail; creating a reader then fails too and leaves
  // the pointer null.
  SetWMVCoreFolderForTesting(empty.string() + "/");
  EXPECT_EQ(LoadWMVCoreLibrary(), nullptr);
  CComPtr<IWMSyncReader> pReader;
  EXPECT_TRUE(FAILED(WMCreateSyncReader(nullptr, 0, &pReader)));
  EXPECT_FALSE(pReader);
  // The empty folder is set back before the module is looked for again next to the program.
  SetWMVCoreFolderForTesting("");
  fs::remove_all(empty);

  // Found next to this program; a reader outlives the last reference of the
  // one who loaded the module.
  void* hModule = LoadWMVCoreLibrary();
  ASSERT_NE(hModule, nullptr);
  ASSERT_EQ(WMCreateSyncReader(nullptr, 0, &pReader), S_OK);
  // The handle is freed before the reader is used, and the reader still parses a stream and
  // refuses one byte as invalid data.
  FreeWMVCoreLibrary(hModule);
  EXPECT_EQ(pReader->OpenStream(StreamOnBytes("x")), WMF_E_INVALID_DATA);
}

}  // namespace
