// The image-processing extractor: the size rule and the operations it asks
// of the library (against a recording image manager), and whole extractions
// of real photos (size, orientation, embedded thumbnails, formats, failures).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "fixtures/photos/PhotoTestSupport.h"
#include "Helper/MediaTypeInfo.h"
#include "KVThumbnailExtractorIPL.h"
#include "StoreTestSupport.h"
#include "family/ImageProcessing/ImagePlan.h"
#include "family/ImageProcessing/ImageProcessInterfaces.h"
#include "platform/com/ComBSTR.h"
#include "platform/gdiplus/VectorPictures.h"
#include "platform/system/TextConversion.h"

using namespace ImageProcess;
using namespace PhotoTest;

namespace {

// An image manager that reports a chosen size and alpha, and records the
// operations, the JPEG options and the export it is asked for.
class CRecordingImageManager : public IImageManager, public IImageOperationList, public IImageJPEGOptions {
 public:
  // Reported by get_ImageResolution; the size rule under test chooses the box and the operations
  // from it.
  SIZE size{0, 0};
  bool bAlpha = false;
  // Returned by put_JPEGQuality, so a test can refuse the quality setting.
  HRESULT hrQuality = S_OK;
  // Returned by ExportTo after its bytes are written, so a failed export still leaves data in the
  // stream.
  HRESULT hrExport = S_OK;

  // Each added operation writes its own settings into this plan, which the tests then inspect.
  SImagePlan plan;
  int operations = 0;
  // The JPEG option calls, in the order they were made.
  std::vector<std::string> jpegCalls;
  // Stays -1 until ExportTo is called.
  LONG exportedFormat = -1;

  // All three interfaces are this one object, so the casts the extractor makes between them land
  // back here; any other IID is refused with E_NOINTERFACE.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IImageManager) {
      *ppv = static_cast<IImageManager*>(this);
    } else if (riid == IID_IImageOperationList) {
      *ppv = static_cast<IImageOperationList*>(this);
    } else if (riid == IID_IImageJPEGOptions) {
      *ppv = static_cast<IImageJPEGOptions*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  // Fixed counts: the manager lives on a test's stack, and no Release ever deletes it, even when
  // smart pointers in the code under test let it go.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT get_ImageResolution(SIZE* pSize) override {
    *pSize = size;
    return S_OK;
  }
  HRESULT get_HasAlphaChannel(VARIANT_BOOL* pb) override {
    *pb = bAlpha ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Records the format and writes three bytes before returning hrExport, so a failing export has
  // visibly written data that the caller must still discard.
  HRESULT ExportTo(LONG eFormat, IStream* pStream) override {
    exportedFormat = eFormat;
    const BYTE picture[] = {1, 2, 3};
    pStream->Write(picture, sizeof picture, nullptr);
    return hrExport;
  }
  // Every operation must also be an IImagePlanStep; it applies its resize, orientation or alpha
  // settings to plan.
  HRESULT AddOperation(IImageOperation* pOperation) override {
    CComPtr<IImagePlanStep> step;
    EXPECT_EQ(pOperation->QueryInterface(IImagePlanStep::kIID, reinterpret_cast<void**>(&step)), S_OK);
    step->ApplyTo(plan);
    ++operations;
    return S_OK;
  }
  HRESULT put_JPEGQuality(double dbl) override {
    // std::to_string gives six decimals, so 0.8 becomes "0.800000" and is cut to "0.8".
    jpegCalls.push_back("quality " + std::to_string(dbl).substr(0, 3));
    return hrQuality;
  }
  HRESULT put_AllowExifDataTransfer(VARIANT_BOOL b) override { return Record("exif", b); }
  HRESULT put_JPEGPreferLossless(VARIANT_BOOL b) override { return Record("lossless", b); }
  HRESULT put_ForceUpdatePanoramaXMP(VARIANT_BOOL b) override { return Record("panorama", b); }

 private:
  // Shared recorder for the boolean options: the option's name followed by on or off.
  HRESULT Record(const char* pszName, VARIANT_BOOL b) {
    jpegCalls.push_back(std::string(pszName) + (b ? " on" : " off"));
    return S_OK;
  }
};

// One row of the size rule: the picture's size, the size asked and whether a smaller result is
// allowed, then whether a resize is expected, its box, and whether the orientation should be
// lossless.
struct SSizeRule {
  SIZE image;
  LONG eThumbSize;
  bool bAllowSmaller;
  bool bResize;
  SIZE box;
  bool bLossless;
};
// gtest prints each parameter with this function, so a failing row shows as, for example, "300x200
// in 256 allowing smaller".
void PrintTo(const SSizeRule& c, std::ostream* os) {
  *os << c.image.cx << "x" << c.image.cy << " in " << c.eThumbSize << (c.bAllowSmaller ? " allowing smaller" : "");
}

class SizeRuleTest : public ::testing::TestWithParam<SSizeRule> {};

TEST_P(SizeRuleTest, ChoosesTheBoxAndTheOperations) {
  const SSizeRule& c = GetParam();
  CRecordingImageManager manager;
  manager.size = c.image;
  CComPtr<IStream> stream;
  ASSERT_EQ(CKVThumbnailExtractorIPL::CreateThumbnailStream(c.eThumbSize, KVIMAGE_EXPORT_PNG, 1.0, false, false,
                                                            c.bAllowSmaller, &manager, &stream),
            S_OK);
  ASSERT_TRUE(stream);
  EXPECT_EQ(manager.plan.bResize, c.bResize);
  if (c.bResize) {
    EXPECT_EQ(manager.plan.box.cx, c.box.cx);
    EXPECT_EQ(manager.plan.box.cy, c.box.cy);
    // Every resizing row keeps the aspect ratio and crops to it.
    EXPECT_TRUE(manager.plan.bKeepAspectRatio);
    EXPECT_TRUE(manager.plan.bCropToAspectRatio);
  }
  // Auto orientation is asked for whether or not a resize is.
  EXPECT_TRUE(manager.plan.bAutoOrient);
  EXPECT_EQ(manager.plan.bLosslessOrientation, c.bLossless);
  // One operation for orientation alone, and a second one when a resize is added.
  EXPECT_EQ(manager.operations, c.bResize ? 2 : 1);
  EXPECT_TRUE(manager.jpegCalls.empty());  // not a JPEG export
  EXPECT_EQ(manager.exportedFormat, KVIMAGE_EXPORT_PNG);
}

// Row by row: 200x150 fits 256 and stays unless a smaller result is forbidden, in which case it
// goes into 256x256; 300x200 exceeds 256 and is always resized; size 0 caps at 1024, so 4000x3000
// shrinks while 800x600 stays; -5 with smaller allowed leaves 600x400 alone; in this table
// lossless orientation is expected for -5 and for positive sizes up to 512, but not for 0 or the
// largest LONG.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeRuleTest,
    ::testing::Values(SSizeRule{{200, 150}, 256, true, false, {}, true},            // fits: kept as it is
                      SSizeRule{{200, 150}, 256, false, true, {256, 256}, true},     // fits, but enlarged
                      SSizeRule{{300, 200}, 256, true, true, {256, 256}, true},      // does not fit
                      SSizeRule{{300, 200}, 256, false, true, {256, 256}, true},
                      SSizeRule{{4000, 3000}, 0, false, true, {1024, 1024}, false},  // no size: at most 1024
                      SSizeRule{{800, 600}, 0, false, false, {}, false},             // no size, small enough
                      SSizeRule{{600, 400}, -5, true, false, {}, true},
                      SSizeRule{{513, 511}, 512, true, true, {512, 512}, true},      // 512 × 512 still lossless
                      SSizeRule{{300, 200}, 2147483647, false, true, {2147483647, 2147483647}, false}));  // reserve capped

// All four pairs: only a picture with alpha, when transparency is not allowed, gets flattened.
TEST(CreateThumbnailStreamTest, FlattensAlphaUnlessTransparencyIsAllowed) {
  for (const bool bAlpha : {false, true}) {
    for (const bool bTransparent : {false, true}) {
      CRecordingImageManager manager;
      manager.size = SIZE{100, 100};
      manager.bAlpha = bAlpha;
      CComPtr<IStream> stream;
      ASSERT_EQ(CKVThumbnailExtractorIPL::CreateThumbnailStream(100, KVIMAGE_EXPORT_KEEP, 1.0, false, bTransparent,
                                                                false, &manager, &stream),
                S_OK);
      EXPECT_EQ(manager.plan.bFlattenAlpha, bAlpha && !bTransparent);
    }
  }
}

TEST(CreateThumbnailStreamTest, SetsJpegOptionsAndExportsEvenWhenOneIsRefused) {
  CRecordingImageManager manager;
  manager.size = SIZE{100, 100};
  CComPtr<IStream> stream;
  ASSERT_EQ(CKVThumbnailExtractorIPL::CreateThumbnailStream(100, KVIMAGE_EXPORT_JPEG, 0.8, false, false, false,
                                                            &manager, &stream),
            S_OK);
  // Quality first, then EXIF transfer off, lossless off and panorama XMP update on, in that order.
  EXPECT_EQ(manager.jpegCalls, (std::vector<std::string>{"quality 0.8", "exif off", "lossless off", "panorama on"}));

  CRecordingImageManager refusing;
  refusing.size = SIZE{100, 100};
  // A refused quality stops the remaining options, yet the export still happens and the whole call
  // still returns S_OK.
  refusing.hrQuality = E_INVALIDARG;
  CComPtr<IStream> exported;
  EXPECT_EQ(CKVThumbnailExtractorIPL::CreateThumbnailStream(100, KVIMAGE_EXPORT_JPEG, 0.8, false, false, false,
                                                            &refusing, &exported),
            S_OK);
  EXPECT_EQ(refusing.jpegCalls, (std::vector<std::string>{"quality 0.8"}));
  EXPECT_EQ(refusing.exportedFormat, KVIMAGE_EXPORT_JPEG);
  EXPECT_TRUE(exported);
}

TEST(CreateThumbnailStreamTest, AFailedExportIsTheResult) {
  CRecordingImageManager manager;
  manager.size = SIZE{100, 100};
  manager.hrExport = E_ACCESSDENIED;
  // A non-null sentinel shows that the output is set to null on failure rather than left as it
  // was.
  IStream* pStream = reinterpret_cast<IStream*>(0x1);
  EXPECT_EQ(CKVThumbnailExtractorIPL::CreateThumbnailStream(100, KVIMAGE_EXPORT_PNG, 1.0, false, false, false,
                                                            &manager, &pStream),
            E_ACCESSDENIED);
  EXPECT_EQ(pStream, nullptr);
  // A null manager is refused with E_POINTER.
  EXPECT_EQ(CKVThumbnailExtractorIPL::CreateThumbnailStream(100, 0, 1.0, false, false, false, nullptr, &pStream),
            E_POINTER);
}

// One extraction of a fixture by its URI.
struct SExtraction {
  // Defaults that no real result has, so a field that was never written is visible.
  HRESULT hr = E_UNEXPECTED;
  KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
  SDecoded picture;
};

// file: a fixture's name, or an absolute path.
SExtraction Extract(const std::string& file, LONG lSize, LONG eFormat, bool bPreferExif = false,
                    bool bTransparent = false, bool bAllowSmaller = false, double dblQuality = 1.0) {
  MetaData::CMediaTypeInfo mediaType;
  // A leading '/' marks an absolute path, which is used as it is; any other name is looked up
  // among the photo fixtures.
  CComBSTR uri(WideFromUtf8(file.starts_with('/') ? file : PhotoPath(file)));
  SExtraction result;
  CComPtr<IStream> stream;
  result.hr = CKVThumbnailExtractorIPL::ExtractThumbnail(uri, &mediaType, lSize, eFormat, dblQuality, bPreferExif,
                                                         bTransparent, bAllowSmaller, &result.eSource, &stream);
  // Checks that a stream comes back exactly when the call succeeds.
  EXPECT_EQ(SUCCEEDED(result.hr), stream != nullptr);
  if (stream) result.picture = Decode(ReadRest(stream));
  return result;
}

// The parameter is the number in the fixture's name, orientN.jpg.
class OrientationTest : public ::testing::TestWithParam<int> {};

TEST_P(OrientationTest, ComesOutUprightWithTheLongerSideAsAsked) {
  // Whatever N is, the result must be the same upright 256x192 picture with the same quadrant
  // layout.
  const SExtraction out = Extract("orient" + std::to_string(GetParam()) + ".jpg", 256, KVIMAGE_EXPORT_JPEG);
  ASSERT_EQ(out.hr, S_OK);
  EXPECT_EQ(out.eSource, KVTHUMBNAIL_EXTRACT_SOURCE_ORIGINAL);
  EXPECT_EQ(out.picture.width, 256);
  EXPECT_EQ(out.picture.height, 192);
  EXPECT_EQ(out.picture.Quadrants(), "RGBY");
}

// Range excludes its end, so N runs from 1 to 8: eight files.
INSTANTIATE_TEST_SUITE_P(AllEight, OrientationTest, ::testing::Range(1, 9));

TEST(ExtractThumbnailTest, PrefersTheEmbeddedThumbnailWhenAsked) {
  const struct {
    const char* file;
    bool bPreferExif;
    KVTHUMBNAIL_EXTRACT_SOURCE eSource;
    const char* look;
    int width, height;
  } cases[] = {
      {"exif_thumb.jpg", true, KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT, "MMMM", 256, 192},
      {"exif_thumb_orient6.jpg", true, KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT, "MMMM", 256, 192},
      {"exif_thumb.jpg", false, KVTHUMBNAIL_EXTRACT_SOURCE_ORIGINAL, "RGBY", 256, 192},
      {"quadrants.jpg", true, KVTHUMBNAIL_EXTRACT_SOURCE_ORIGINAL, "RGBY", 256, 192},
  };
  // The embedded thumbnail is used only when bPreferExif is set and the file has one; it then
  // reports METADATA_DIRECT and its own look, still at 256x192; quadrants.jpg has no thumbnail and
  // falls back to the original.
  for (const auto& c : cases) {
    const SExtraction out = Extract(c.file, 256, KVIMAGE_EXPORT_KEEP, c.bPreferExif);
    ASSERT_EQ(out.hr, S_OK) << c.file;
    EXPECT_EQ(out.eSource, c.eSource) << c.file;
    EXPECT_EQ(out.picture.Quadrants(), c.look) << c.file;
    EXPECT_EQ(out.picture.width, c.width) << c.file;
    EXPECT_EQ(out.picture.height, c.height) << c.file;
  }
}

TEST(ExtractThumbnailTest, SmallerPicturesAreEnlargedUnlessAllowed) {
  const struct {
    LONG lSize;
    bool bAllowSmaller;
    int width, height;
  } cases[] = {{512, true, 320, 240}, {512, false, 512, 384}, {0, false, 320, 240}, {100, true, 100, 75}};
  for (const auto& c : cases) {
    const SExtraction out = Extract("quadrants.png", c.lSize, KVIMAGE_EXPORT_PNG, false, false, c.bAllowSmaller);
    ASSERT_EQ(out.hr, S_OK);
    EXPECT_EQ(out.picture.width, c.width) << c.lSize << " " << c.bAllowSmaller;
    EXPECT_EQ(out.picture.height, c.height) << c.lSize << " " << c.bAllowSmaller;
  }
}

TEST(ExtractThumbnailTest, ExportCodesAndTransparency) {
  const struct {
    const char* file;
    LONG eFormat;
    bool bTransparent;
    const char* loader;
    int bands;
  } cases[] = {
      {"quadrants.jpg", KVIMAGE_EXPORT_KEEP, false, "jpegload", 3},
      {"quadrants.jpg", KVIMAGE_EXPORT_BMP, false, "magickload", 3},
      {"quadrants.jpg", KVIMAGE_EXPORT_PNG, false, "pngload", 3},
      {"alpha.png", KVIMAGE_EXPORT_KEEP, false, "pngload", 3},
      {"alpha.png", KVIMAGE_EXPORT_KEEP, true, "pngload", 4},
      {"alpha16.png", KVIMAGE_EXPORT_PNG, true, "pngload", 4},
      {"alpha.png", KVIMAGE_EXPORT_JPEG, false, "jpegload", 3},
  };
  for (const auto& c : cases) {
    const SExtraction out = Extract(c.file, 128, c.eFormat, false, c.bTransparent);
    ASSERT_EQ(out.hr, S_OK) << c.file;
    // loader is matched as a prefix of the decoder name that Decode reports.
    EXPECT_EQ(out.picture.loader.rfind(c.loader, 0), 0u) << c.file << " gave " << out.picture.loader;
    EXPECT_EQ(out.picture.bands, c.bands) << c.file << " " << c.eFormat;
  }
}

TEST(ExtractThumbnailTest, JpegQualityFactor) {
  const SExtraction low = Extract("quadrants.png", 256, KVIMAGE_EXPORT_JPEG, false, false, false, 0.8);
  const SExtraction high = Extract("quadrants.png", 256, KVIMAGE_EXPORT_JPEG, false, false, false, 1.0);
  ASSERT_EQ(low.hr, S_OK);
  ASSERT_EQ(high.hr, S_OK);
  // Flat colours: the higher quality keeps them closer.
  auto error = [](const SDecoded& d) {
    const SRgba c = d.At(10, 10);
    // The pixel's distance from pure red, |255-r| + g + b.
    return std::abs(255 - c.r) + c.g + c.b;
  };
  EXPECT_LE(error(high.picture), error(low.picture));
}

TEST(ExtractThumbnailTest, BadFilesFailAfterTheImageWasTried) {
  const struct {
    const char* file;
    HRESULT hr;
  } cases[] = {
      {"missing.jpg", HRESULT_FROM_WIN32(2)},
      {"empty.jpg", IMAGEPROCESS_E_UNKNOWNFORMAT},
      {"random.jpg", IMAGEPROCESS_E_UNKNOWNFORMAT},
      {"corrupt_header.jpg", IMAGEPROCESS_E_CORRUPTIMAGE},
      {"large_declared.png", IMAGEPROCESS_E_IMAGETOOLARGE},
      {"truncated.jpg", IMAGEPROCESS_E_CORRUPTIMAGE},
  };
  for (const auto& c : cases) {
    // bPreferExif is on here, yet every failure reports the original as the source.
    const SExtraction out = Extract(c.file, 256, KVIMAGE_EXPORT_JPEG, true);
    EXPECT_EQ(out.hr, c.hr) << c.file;
    EXPECT_EQ(out.eSource, KVTHUMBNAIL_EXTRACT_SOURCE_ORIGINAL) << c.file;
  }
}

TEST(ExtractThumbnailTest, ChecksItsArguments) {
  MetaData::CMediaTypeInfo mediaType;
  CComBSTR uri(WideFromUtf8(PhotoPath("quadrants.jpg")));
  CComBSTR empty(L"");
  KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_SHELL;
  IStream* pStream = reinterpret_cast<IStream*>(0x1);
  // An empty URI is refused with KV_E_INVALID_URI, and both outputs are reset: the source to
  // UNKNOWN and the stream to null.
  EXPECT_EQ(CKVThumbnailExtractorIPL::ExtractThumbnail(empty, &mediaType, 64, 0, 1.0, false, false, false, &eSource,
                                                       &pStream),
            KV_E_INVALID_URI);
  EXPECT_EQ(eSource, KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN);
  EXPECT_EQ(pStream, nullptr);
  const MetaData::CMediaTypeInfo* pNoMediaType = nullptr;
  // A null media type, a null stream output or a null source output each give E_POINTER.
  EXPECT_EQ(CKVThumbnailExtractorIPL::ExtractThumbnail(uri, pNoMediaType, 64, 0, 1.0, false, false, false, &eSource,
                                                       &pStream),
            E_POINTER);
  EXPECT_EQ(CKVThumbnailExtractorIPL::ExtractThumbnail(uri, &mediaType, 64, 0, 1.0, false, false, false, &eSource,
                                                       nullptr),
            E_POINTER);
  EXPECT_EQ(CKVThumbnailExtractorIPL::ExtractThumbnail(uri, &mediaType, 64, 0, 1.0, false, false, false, nullptr,
                                                       &pStream),
            E_POINTER);
}

TEST(ExtractThumbnailTest, BufferForm) {
  MetaData::CMediaTypeInfo mediaType;
  const std::vector<BYTE> jpeg = ReadFile(PhotoPath("exif_thumb.jpg"));
  KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_SHELL;
  CComPtr<IStream> stream;
  // The buffer form, with bPreferExif on, uses the file's embedded thumbnail, here 64 wide.
  ASSERT_EQ(CKVThumbnailExtractorIPL::ExtractThumbnail(jpeg.data(), static_cast<LONG>(jpeg.size()), &mediaType, 64,
                                                       KVIMAGE_EXPORT_PNG, 1.0, true, false, false, &eSource,
                                                       &stream),
            S_OK);
  EXPECT_EQ(eSource, KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT);
  const SDecoded out = Decode(ReadRest(stream));
  EXPECT_EQ(out.width, 64);
  EXPECT_EQ(out.ColourAt(32, 24), 'M');

  IStream* pNone = nullptr;
  eSource = KVTHUMBNAIL_EXTRACT_SOURCE_SHELL;
  // A zero length gives E_INVALIDARG and still resets the source; null data with a non-zero length
  // gives E_POINTER.
  EXPECT_EQ(CKVThumbnailExtractorIPL::ExtractThumbnail(jpeg.data(), 0, &mediaType, 64, 0, 1.0, false, false, false,
                                                       &eSource, &pNone),
            E_INVALIDARG);
  EXPECT_EQ(eSource, KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN);
  const BYTE* pNoData = nullptr;
  EXPECT_EQ(CKVThumbnailExtractorIPL::ExtractThumbnail(pNoData, 10, &mediaType, 64, 0, 1.0, false, false, false,
                                                       &eSource, &pNone),
            E_POINTER);
}

TEST(CreatePictureStreamFromBufferTest, CopiesTheBufferAndRewinds) {
  const BYTE data[] = {9, 8, 7};
  CComPtr<IStream> stream;
  // The stream reads back all three bytes from its start; a zero length, null data or a null
  // output is refused.
  ASSERT_EQ(CreatePictureStreamFromBuffer(data, 3, &stream), S_OK);
  EXPECT_EQ(ReadRest(stream), (std::vector<BYTE>{9, 8, 7}));
  IStream* pNone = nullptr;
  EXPECT_EQ(CreatePictureStreamFromBuffer(data, 0, &pNone), E_INVALIDARG);
  EXPECT_EQ(CreatePictureStreamFromBuffer(nullptr, 3, &pNone), E_POINTER);
  EXPECT_EQ(CreatePictureStreamFromBuffer(data, 3, nullptr), E_POINTER);
}

// A file of the test's own folder, written with the data; its path.
std::string WriteIn(const StoreTest::CTempFolder& folder, const std::string& name, const std::string& data) {
  // Writes into the folder the caller owns and returns the full path as text, ready for Extract.
  StoreTest::WriteFile(folder.Path() / name, data);
  return (folder.Path() / name).string();
}

// A TCP socket listening on a free port of 127.0.0.1. A connection made to
// it waits in its backlog, where HasPendingConnection sees it at once.
class CListeningSocket {
 public:
  // Binding with sin_port left zero by value-initialisation lets the system pick a free port, and
  // getsockname reads it back; if any step fails, m_port stays 0, which callers check.
  CListeningSocket() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t cb = sizeof address;
    const auto* pAddress = reinterpret_cast<sockaddr*>(&address);
    // Backlog of 8; nothing ever accepts, so a connection attempt stays pending.
    if (m_fd < 0 || ::bind(m_fd, pAddress, cb) != 0 || ::listen(m_fd, 8) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &cb) != 0)
      return;
    m_port = ntohs(address.sin_port);
  }
  ~CListeningSocket() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int Port() const { return m_port; }
  // poll with timeout 0 returns at once; a listening socket is readable exactly when a connection
  // waits to be accepted.
  bool HasPendingConnection() const {
    pollfd listening{m_fd, POLLIN, 0};
    return ::poll(&listening, 1, 0) > 0;
  }

 private:
  int m_fd = -1;
  int m_port = 0;
};

// Copies the bytes unchanged into a string, with no text conversion.
std::string Utf8Of(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Hands the raw bytes to the buffer form at size 64 with PNG export and every option off.
HRESULT ExtractBuffer(const std::string& bytes, CComPtr<IStream>& stream) {
  MetaData::CMediaTypeInfo mediaType;
  KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
  return CKVThumbnailExtractorIPL::ExtractThumbnail(reinterpret_cast<const BYTE*>(bytes.data()),
                                                    static_cast<LONG>(bytes.size()), &mediaType, 64,
                                                    KVIMAGE_EXPORT_PNG, 1.0, false, false, false, &eSource, &stream);
}

// A named file is a photo, whatever its name says: SVG is drawn. Bytes handed
// in (cover art) are raster only, and PDF and PostScript are refused either way.
TEST(ExtractThumbnailTest, SvgIsAPhotoFileButNeverAHandedInPicture) {
  const StoreTest::CTempFolder folder("kv-ipl-formats");
  const std::string svg = VectorTest::BlueSquareSvg();
  // An SVG named .jpg is still drawn: the file's contents decide, not its extension.
  const SExtraction drawn = Extract(WriteIn(folder, "drawing.jpg", svg), 32, KVIMAGE_EXPORT_PNG);
  ASSERT_EQ(drawn.hr, S_OK);
  EXPECT_EQ(drawn.picture.width, 32);
  EXPECT_EQ(drawn.picture.ColourAt(16, 12), 'B');
  // A blue square in the middle and white at the corner pixel.
  EXPECT_EQ(drawn.picture.ColourAt(1, 1), 'W');

  const struct {
    const char* name;
    std::string bytes;
  } kRefused[] = {{"pdf", VectorTest::MinimalPdf()}, {"postscript", VectorTest::MinimalPostScript()}};
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.name);
    // PDF and PostScript fail as unknown formats even when their file names end in .jpg.
    EXPECT_EQ(Extract(WriteIn(folder, std::string(c.name) + ".jpg", c.bytes), 32, KVIMAGE_EXPORT_PNG).hr,
              IMAGEPROCESS_E_UNKNOWNFORMAT);
  }
  for (const std::string& bytes : {svg, VectorTest::MinimalPdf()}) {
    CComPtr<IStream> stream;
    // Handed-in bytes are raster only: both SVG and PDF are unknown formats, and no stream comes
    // back.
    EXPECT_EQ(ExtractBuffer(bytes, stream), IMAGEPROCESS_E_UNKNOWNFORMAT);
    EXPECT_FALSE(stream);
  }
  // The same bytes as a raster picture pass.
  CComPtr<IStream> stream;
  // A real PNG through the same buffer path passes, so the refusals above come from the format
  // alone.
  EXPECT_EQ(ExtractBuffer(Utf8Of(ReadFile(PhotoPath("quadrants.png"))), stream), S_OK);
}

// An SVG photo draws what it holds and nothing from outside: pictures it
// names by file (absolute or relative) or by URL, and external XML entities,
// are never read. Each outside thing would paint the page magenta if it were.
TEST(ExtractThumbnailTest, SvgPhotoReadsNothingFromOutside) {
  const StoreTest::CTempFolder folder("kv-ipl-svg-outside");
  // A magenta picture beside the SVG; if any reference loaded it, at least one quadrant would not
  // be white.
  const std::string picture = WriteIn(folder, "outside.jpg", Utf8Of(ReadFile(PhotoPath("thumb_magenta.jpg"))));
  const std::string entity = WriteIn(folder, "entity.xml", "<rect width=\"100%\" height=\"100%\" fill=\"#ff00ff\"/>");
  // A local port that listens but never answers: any fetch of the URL would show as a pending
  // connection at the end.
  const CListeningSocket server;
  ASSERT_NE(server.Port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  const auto image = [](const std::string& attribute, const std::string& target) {
    return "<image x=\"0\" y=\"0\" width=\"64\" height=\"48\" " + attribute + "=\"" + target + "\"/>";
  };

  const struct {
    const char* name;
    std::string svg;
  } kDrawn[] = {
      {"absolute file", VectorTest::Svg(image("xlink:href", "file://" + picture))},
      {"relative file", VectorTest::Svg(image("href", "outside.jpg"))},
      {"url", VectorTest::Svg(image("href", url + "outside.jpg"))},
  };
  for (const auto& c : kDrawn) {
    SCOPED_TRACE(c.name);
    // Each case overwrites drawing.svg in the same folder, where outside.jpg also lies, so the
    // relative href names a file that exists.
    const SExtraction out = Extract(WriteIn(folder, "drawing.svg", c.svg), 64, KVIMAGE_EXPORT_PNG);
    ASSERT_EQ(out.hr, S_OK);
    // All four quadrants are white, so nothing from outside was painted.
    EXPECT_EQ(out.picture.Quadrants(), "WWWW");
  }

  // librsvg does not define external entities, so the document does not
  // parse: the photo fails without the entity being read.
  const struct {
    const char* name;
    std::string target;
  } kEntities[] = {{"file entity", "file://" + entity}, {"url entity", url + "entity.xml"}};
  for (const auto& c : kEntities) {
    SCOPED_TRACE(c.name);
    // An internal DTD that declares an external entity, which the body then references as
    // &outside;.
    const std::string doctype = "<!DOCTYPE svg [<!ENTITY outside SYSTEM \"" + c.target + "\">]>\n";
    const SExtraction out = Extract(WriteIn(folder, "entity.svg", VectorTest::Svg("&outside;", 64, 48, doctype)), 64,
                                    KVIMAGE_EXPORT_PNG);
    EXPECT_EQ(out.hr, IMAGEPROCESS_E_CORRUPTIMAGE);
  }
  // Neither the drawn cases nor the entity cases ever connected to the server.
  EXPECT_FALSE(server.HasPendingConnection());
}

}  // namespace
