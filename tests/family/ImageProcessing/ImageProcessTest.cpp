// The image-processing library: creation, opening by URI and from streams,
// bad input, the operations, the JPEG options and the export codes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cwctype>
#include <filesystem>
#include <string_view>

#include <unistd.h>

#include "../../fixtures/photos/PhotoTestSupport.h"
#include "family/ImageProcessing/ImageProcessInterfaces.h"
#include "family/ImageProcessing/OrientationOutsideExif.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/system/TextConversion.h"

using namespace ImageProcess;
using namespace PhotoTest;

namespace {

// A plain path, not a file URI; OpenUri passes it unchanged.
std::wstring WidePath(const std::string& name) { return WideFromUtf8(PhotoPath(name)); }

// Each call makes a new factory. A creation failure is recorded but does not stop the test.
CComPtr<IImageFactory> Factory() {
  CComPtr<IImageFactory> factory;
  EXPECT_EQ(CreateInstance(CLSID_ImageFactory, nullptr, CLSCTX_ALL, &factory), S_OK);
  return factory;
}

// The stream is null, so the factory opens by URI. lStatus absorbs the status when the caller does
// not ask for it.
HRESULT OpenUri(const std::wstring& uri, CComPtr<IImageManager>& manager, LONG lFlags = 0, LONG* plStatus = nullptr) {
  CComBSTR bstrUri(uri);
  LONG lStatus = 0;
  return Factory()->OpenImage(bstrUri, nullptr, lFlags, plStatus ? plStatus : &lStatus, &manager);
}

HRESULT OpenPhoto(const std::string& name, CComPtr<IImageManager>& manager, LONG lFlags = 0,
                  LONG* plStatus = nullptr) {
  return OpenUri(WidePath(name), manager, lFlags, plStatus);
}

// The factory parses the name as prefix plus GUID text. OperationTest.NamesAndSettingsAreChecked
// shows that a GUID in lower case is taken and that a GUID not matching its prefix is refused.
CComPtr<IImageOperation> Operation(const wchar_t* pszPrefix, const GUID& guid) {
  CComPtr<IImageOperationFactory> factory;
  EXPECT_EQ(CreateInstance(CLSID_ImageOperationFactory, nullptr, CLSCTX_ALL, &factory), S_OK);
  CComBSTR name(std::wstring(pszPrefix) + GuidToString(guid));
  CComPtr<IImageOperation> operation;
  EXPECT_EQ(factory->CreateOperation(name, &operation), S_OK);
  return operation;
}

// Operations reach a manager only through its IImageOperationList. A failed ASSERT here returns
// from this helper alone, and the calling test goes on.
void AddOperation(IImageManager* pManager, IImageOperation* pOperation) {
  CComPtr<IImageOperationList> list;
  ASSERT_EQ(pManager->QueryInterface(IImageOperationList::kIID, reinterpret_cast<void**>(&list)), S_OK);
  ASSERT_EQ(list->AddOperation(pOperation), S_OK);
}

// By default the resize keeps the aspect ratio and crops. ExportTest.ResizeFitsTheBox shows what
// each flag does to a 320x240 picture.
void AddResize(IImageManager* pManager, SIZE box, bool bKeepAspect = true, bool bCrop = true) {
  CComPtr<IImageOperation> operation = Operation(ImageProcess_Operation_Resize, GUID_ImageOperation_Resize);
  CComPtr<IImageResizeConfiguration> config;
  ASSERT_EQ(operation.QueryInterface(&config), S_OK);
  ASSERT_EQ(config->put_Resolution(box), S_OK);
  ASSERT_EQ(config->put_KeepAspectRatio(bKeepAspect ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
  ASSERT_EQ(config->put_CropToAspectRatio(bCrop ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
  AddOperation(pManager, operation);
}

void AddOrientation(IImageManager* pManager) {
  CComPtr<IImageOperation> operation =
      Operation(ImageProcess_Operation_Orientation, GUID_ImageOperation_Orientation);
  CComPtr<IImageOrientationConfiguration> config;
  ASSERT_EQ(operation.QueryInterface(&config), S_OK);
  ASSERT_EQ(config->put_AutoOrientation(VARIANT_TRUE), S_OK);
  AddOperation(pManager, operation);
}

void AddRgb24(IImageManager* pManager) {
  CComPtr<IImageOperation> operation =
      Operation(ImageProcess_Operation_PixelFormat, GUID_ImageOperation_PixelFormat);
  CComPtr<IImagePixelFormatConfiguration> config;
  ASSERT_EQ(operation.QueryInterface(&config), S_OK);
  ASSERT_EQ(config->put_PixelFormat(ImageProcess_PixelFormat_RGB24), S_OK);
  AddOperation(pManager, operation);
}

// ReadRest reads from the stream's current position. ExportTo leaves that position at the start of
// the picture (ExportTest.LeavesTheStreamAtTheStartOfThePicture), so out holds just the exported
// bytes. It is empty when nothing was written.
HRESULT Export(IImageManager* pManager, LONG eFormat, std::vector<BYTE>& out) {
  CComPtr<IStream> stream = StreamOf({});
  const HRESULT hr = pManager->ExportTo(eFormat, stream);
  out = ReadRest(stream);
  return hr;
}

// A failed export is recorded, and Decode is still handed whatever bytes came out.
SDecoded Exported(IImageManager* pManager, LONG eFormat = ImageProcess_Format_PNG) {
  std::vector<BYTE> bytes;
  EXPECT_EQ(Export(pManager, eFormat, bytes), S_OK);
  return Decode(bytes);
}

// Asking the image factory class for IImageManager gives E_NOINTERFACE. Passing an interface id
// where a class id belongs gives REGDB_E_CLASSNOTREG.
TEST(ImageProcessModuleTest, CreatesItsTwoClassesOnly) {
  CComPtr<IImageFactory> factory;
  EXPECT_EQ(CreateInstance(CLSID_ImageFactory, nullptr, CLSCTX_INPROC_SERVER, &factory), S_OK);
  CComPtr<IImageOperationFactory> operations;
  EXPECT_EQ(CreateInstance(CLSID_ImageOperationFactory, nullptr, CLSCTX_ALL, &operations), S_OK);
  CComPtr<IImageManager> manager;
  EXPECT_EQ(CreateInstance(CLSID_ImageFactory, nullptr, CLSCTX_ALL, &manager), E_NOINTERFACE);
  CComPtr<IImageFactory> other;
  EXPECT_EQ(CreateInstance(IID_IImageFactory, nullptr, CLSCTX_ALL, &other), REGDB_E_CLASSNOTREG);
}

TEST(ImageProcessModuleTest, RefusesAggregationAndOutOfProcessContexts) {
  // Never dereferenced: any non-null outer must be refused before it is used.
  IUnknown* pOuter = reinterpret_cast<IUnknown*>(0x1);
  void* pv = nullptr;
  EXPECT_EQ(CreateInstance(CLSID_ImageFactory, pOuter, CLSCTX_ALL, IID_IUnknown, &pv), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CreateInstance(CLSID_ImageFactory, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &pv),
            REGDB_E_CLASSNOTREG);
  // Neither failed call writes to pv.
  EXPECT_EQ(pv, nullptr);
}

TEST(OpenImageTest, TakesExactlyOneOfUriAndStream) {
  CComPtr<IImageFactory> factory = Factory();
  CComBSTR uri(WidePath("quadrants.jpg"));
  CComPtr<IStream> stream = StreamOf(ReadFile(PhotoPath("quadrants.jpg")));
  LONG lStatus = 0;
  CComPtr<IImageManager> manager;
  // A URI and a stream together are refused, and so is neither.
  EXPECT_EQ(factory->OpenImage(uri, stream, 0, &lStatus, &manager), E_INVALIDARG);
  EXPECT_EQ(factory->OpenImage(nullptr, nullptr, 0, &lStatus, &manager), E_INVALIDARG);
  // Flag 0x8 is refused when opening by URI.
  EXPECT_EQ(factory->OpenImage(uri, nullptr, 0x8, &lStatus, &manager), E_INVALIDARG);
  EXPECT_EQ(factory->OpenImage(uri, nullptr, 0, &lStatus, nullptr), E_POINTER);
  EXPECT_EQ(factory->OpenImage(nullptr, stream, 0, &lStatus, &manager), S_OK);
  SIZE size{};
  EXPECT_EQ(manager->get_ImageResolution(&size), S_OK);
  // quadrants.jpg is 320x240.
  EXPECT_EQ(size.cx, 320);
}

TEST(OpenImageTest, NamesFilesByPathOrFileUri) {
  // A copy under a name that needs escaping in a URI.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv_imageproc_test." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string copy = (dir / "a b \u00fc.jpg").string();
  std::filesystem::copy_file(PhotoPath("quadrants.jpg"), copy, std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(::mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);  // must be refused at once, never waited on
  const std::wstring dirText = WideFromUtf8(dir.string());
  // The escaped forms decode %20 and the UTF-8 pair %C3%BC to the copy's name. The scheme is
  // matched without regard to case, and a localhost host is taken. A missing file gives the Win32
  // not-found code. A directory, a fifo, another host and http are all refused as invalid
  // arguments.
  const struct {
    std::wstring uri;
    HRESULT hr;
  } cases[] = {
      {WideFromUtf8(copy), S_OK},
      {L"file://" + dirText + L"/a%20b%20%C3%BC.jpg", S_OK},
      {L"FILE://localhost" + dirText + L"/a%20b%20%C3%BC.jpg", S_OK},
      {L"file://" + dirText + L"/missing.jpg", HRESULT_FROM_WIN32(2)},
      {dirText, E_INVALIDARG},
      {dirText + L"/fifo.jpg", E_INVALIDARG},
      {L"file://server/share/x.jpg", E_INVALIDARG},
      {L"http://example.invalid/x.jpg", E_INVALIDARG},
  };
  for (const auto& c : cases) {
    CComPtr<IImageManager> manager;
    EXPECT_EQ(OpenUri(c.uri, manager), c.hr) << Utf8FromWide(c.uri);
    // The manager is set exactly when the open succeeds.
    EXPECT_EQ(manager == nullptr, FAILED(c.hr));
  }
  std::filesystem::remove_all(dir);
}

// One unreadable fixture with the code OpenImage must return for it.
struct SBadInput {
  const char* file;
  HRESULT open;
};
// Lets gtest print the file name instead of raw bytes when a case fails.
void PrintTo(const SBadInput& c, std::ostream* os) { *os << c.file; }

class BadInputTest : public ::testing::TestWithParam<SBadInput> {};

TEST_P(BadInputTest, FailsWithItsOwnCode) {
  CComPtr<IImageManager> manager;
  EXPECT_EQ(OpenPhoto(GetParam().file, manager), GetParam().open);
  // A failed open leaves no manager behind.
  EXPECT_EQ(manager, nullptr);
}

// The name generator keeps letters and digits and turns the rest into '_', so "corrupt_header.jpg"
// runs as "corrupt_header_jpg".
INSTANTIATE_TEST_SUITE_P(Photos, BadInputTest,
                         ::testing::Values(SBadInput{"empty.jpg", IMAGEPROCESS_E_UNKNOWNFORMAT},
                                           SBadInput{"random.jpg", IMAGEPROCESS_E_UNKNOWNFORMAT},
                                           SBadInput{"corrupt_header.jpg", IMAGEPROCESS_E_CORRUPTIMAGE},
                                           SBadInput{"large_declared.png", IMAGEPROCESS_E_IMAGETOOLARGE},
                                           // Read from memory, a file of it would be unknown too.
                                           SBadInput{"quadrants.ppm", IMAGEPROCESS_E_UNKNOWNFORMAT}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A named file is decoded as libvips reads it where the format allows, and
// read into memory otherwise (BMP): either way the picture is the one decoded
// from the same bytes handed over in a stream, alpha and EXIF turn included.
TEST(OpenImageTest, FileAndStreamGiveTheSamePicture) {
  for (const char* file : {"quadrants.jpg", "orient6.jpg", "alpha.png", "alpha16.png", "quadrants.gif",
                           "quadrants.tif", "quadrants.webp", "quadrants.heic", "bmp_v3.bmp", "bmp_v5.bmp"}) {
    // Fixtures for some formats may be absent; those formats are skipped, not failed.
    if (!PhotoExists(file)) continue;
    CComPtr<IImageManager> named, streamed;
    ASSERT_EQ(OpenPhoto(file, named), S_OK) << file;
    LONG lStatus = 0;
    ASSERT_EQ(Factory()->OpenImage(nullptr, StreamOf(ReadFile(PhotoPath(file))), 0, &lStatus, &streamed), S_OK);
    // Both managers get the same resize and turn, so their PNG exports can be compared byte for
    // byte.
    for (IImageManager* pManager : {named.Get(), streamed.Get()}) {
      AddResize(pManager, SIZE{100, 100});
      AddOrientation(pManager);
    }
    std::vector<BYTE> fromFile, fromStream;
    ASSERT_EQ(Export(named, ImageProcess_Format_PNG, fromFile), S_OK) << file;
    ASSERT_EQ(Export(streamed, ImageProcess_Format_PNG, fromStream), S_OK) << file;
    EXPECT_EQ(fromFile, fromStream) << file;
    EXPECT_EQ(Decode(fromFile).width, 100) << file;
  }
}

// Opening reads only the header, so a truncated JPEG opens. The export finds the missing data,
// fails with the corrupt-image code and writes nothing.
TEST(TruncatedInputTest, OpensButDoesNotExport) {
  CComPtr<IImageManager> manager;
  ASSERT_EQ(OpenPhoto("truncated.jpg", manager), S_OK);
  AddResize(manager, SIZE{64, 64});
  std::vector<BYTE> bytes;
  EXPECT_EQ(Export(manager, ImageProcess_Format_JPEG, bytes), IMAGEPROCESS_E_CORRUPTIMAGE);
  EXPECT_TRUE(bytes.empty());
}

// orient6.jpg is stored 240 wide (see ExportTest.OrientationTurnsUpright), yet its resolution is
// reported upright as 320x240.
TEST(ImageManagerTest, ResolutionIsUprightAndAlphaIsReported) {
  CComPtr<IImageManager> turned, alpha, plain;
  ASSERT_EQ(OpenPhoto("orient6.jpg", turned), S_OK);
  ASSERT_EQ(OpenPhoto("alpha.png", alpha), S_OK);
  ASSERT_EQ(OpenPhoto("quadrants.jpg", plain), S_OK);
  SIZE size{};
  ASSERT_EQ(turned->get_ImageResolution(&size), S_OK);
  EXPECT_EQ(size.cx, 320);
  EXPECT_EQ(size.cy, 240);
  VARIANT_BOOL bAlpha = VARIANT_FALSE;
  EXPECT_EQ(alpha->get_HasAlphaChannel(&bAlpha), S_OK);
  EXPECT_EQ(bAlpha, VARIANT_TRUE);
  EXPECT_EQ(plain->get_HasAlphaChannel(&bAlpha), S_OK);
  EXPECT_EQ(bAlpha, VARIANT_FALSE);
  // A null out pointer is refused.
  EXPECT_EQ(plain->get_ImageResolution(nullptr), E_POINTER);
}

TEST(ExportTest, ResizeFitsTheBox) {
  const struct {
    SIZE box;
    bool bKeepAspect, bCrop;
    int width, height;
  } cases[] = {
      {{256, 256}, true, true, 256, 192},  // shrinks, keeping the aspect ratio
      {{400, 400}, true, true, 400, 300},  // grows
      {{100, 50}, true, true, 67, 50},     // the tighter side decides
      {{100, 50}, false, true, 100, 50},   // stretched
      {{256, 256}, true, false, 256, 256}, // padded
  };
  for (const auto& c : cases) {
    CComPtr<IImageManager> manager;
    ASSERT_EQ(OpenPhoto("quadrants.jpg", manager), S_OK);
    AddResize(manager, c.box, c.bKeepAspect, c.bCrop);
    const SDecoded out = Exported(manager);
    EXPECT_EQ(out.width, c.width) << c.box.cx << "x" << c.box.cy;
    EXPECT_EQ(out.height, c.height) << c.box.cx << "x" << c.box.cy;
    // When padded, 256x192 of picture sits in a 256x256 box with white bands 32 rows high. Row 5
    // is in a band, and row 64 is picture row 32, in the red top-left quadrant.
    if (!c.bCrop) {
      EXPECT_EQ(out.ColourAt(128, 5), 'W');  // the padding
      EXPECT_EQ(out.ColourAt(64, 64), 'R');
    } else {
      EXPECT_EQ(out.Quadrants(), "RGBY");
    }
  }
}

// Both managers come from the same file, and only one gets the orientation operation. Without it
// the export keeps the stored 240-wide layout, and the quadrants are out of order.
TEST(ExportTest, OrientationTurnsUpright) {
  CComPtr<IImageManager> turned, stored;
  ASSERT_EQ(OpenPhoto("orient6.jpg", turned), S_OK);
  ASSERT_EQ(OpenPhoto("orient6.jpg", stored), S_OK);
  AddOrientation(turned);
  const SDecoded upright = Exported(turned), asStored = Exported(stored);
  EXPECT_EQ(upright.width, 320);
  EXPECT_EQ(upright.Quadrants(), "RGBY");
  EXPECT_EQ(asStored.width, 240);
  EXPECT_NE(asStored.Quadrants(), "RGBY");
}

// Orientation 6 stated only outside the EXIF block that libvips reads.
TEST(ExportTest, OrientationOutsideExifTurnsUpright) {
  // SCOPED_TRACE tags each failure with the fixture that caused it.
  for (const char* name : {"orient6_xmp.jpg", "orient6_xmp.webp", "orient6_late_exif.png", "orient6_raw_profile.png"}) {
    SCOPED_TRACE(name);
    CComPtr<IImageManager> manager;
    ASSERT_EQ(OpenPhoto(name, manager), S_OK);
    AddOrientation(manager);
    const SDecoded upright = Exported(manager);
    EXPECT_EQ(upright.width, 320);
    EXPECT_EQ(upright.Quadrants(), "RGBY");
  }
}

// A TIFF layout libvips refuses comes through libtiff's RGBA reader, from
// the file and from memory; samples that libvips refuses or misreads and
// that reader does not take (12 bits, 16- and 64-bit floats, float alpha
// from 0 to 1) come through libtiff's scanlines.
TEST(ExportTest, TiffLayoutsLibvipsRefuses) {
  CComPtr<IImageManager> fromFile;
  ASSERT_EQ(OpenPhoto("planar_tiled.tif", fromFile), S_OK);
  // 160x120 is half of 320x240, so the resize keeps every quadrant whole.
  AddResize(fromFile, SIZE{160, 120});
  const SDecoded small = Exported(fromFile);
  EXPECT_EQ(small.width, 160);
  EXPECT_EQ(small.Quadrants(), "RGBY");
  CComPtr<IImageManager> fromMemory;
  LONG lStatus = 0;
  // The same TIFF from memory must be read by the same fallback.
  ASSERT_EQ(Factory()->OpenImage(nullptr, StreamOf(ReadFile(PhotoPath("planar_tiled.tif"))), 0, &lStatus,
                                 &fromMemory),
            S_OK);
  EXPECT_EQ(Exported(fromMemory).Quadrants(), "RGBY");
  for (const char* name : {"depth12.tif", "float16.tif", "float16_alpha.tif", "float64.tif"}) {
    SCOPED_TRACE(name);
    CComPtr<IImageManager> samples;
    ASSERT_EQ(OpenPhoto(name, samples), S_OK);
    AddResize(samples, SIZE{160, 120});
    EXPECT_EQ(Exported(samples).Quadrants(), "RGBY");
  }
  // A palette of 16-bit floats, which libvips would read as integers, gives
  // no picture rather than wrong colours.
  CComPtr<IImageManager> palette;
  std::vector<BYTE> png;
  // Opening may succeed or fail. If it succeeds, the export must fail and write nothing.
  if (SUCCEEDED(OpenPhoto("float16_palette.tif", palette))) {
    EXPECT_TRUE(FAILED(Export(palette, ImageProcess_Format_PNG, png)));
    EXPECT_TRUE(png.empty());
  }
}

// Layouts that only some readers take come out upright in their colours:
// run-length rows with delta escapes (the skipped quarter keeps colour index
// 0, red), OS/2 2.x headers (a colour table of 4-byte entries; the short
// 16-byte form), and old-style JPEG in a TIFF.
TEST(ExportTest, RareBmpAndTiffLayouts) {
  // The expected look for these fixtures is given in the comment above the test.
  for (const char* name : {"bmp_rle8_delta.bmp", "bmp_rle4_delta.bmp", "bmp_os2v2.bmp", "bmp_os2v2_pal8.bmp",
                           "bmp_os2v2_short.bmp", "ojpeg.tif"}) {
    SCOPED_TRACE(name);
    CComPtr<IImageManager> image;
    ASSERT_EQ(OpenPhoto(name, image), S_OK);
    AddResize(image, SIZE{160, 120});
    const SDecoded small = Exported(image);
    EXPECT_EQ(small.width, 160);
    EXPECT_EQ(small.Quadrants(), "RGBY");
  }
}

// From the cases: a value in quotes or between tags is read, with spaces allowed around it. Only a
// single digit from 1 to 8 counts, so "9" and "61" give 0. A bad value is passed over for a later
// one ("x" then "5" gives 5). An unterminated value or a bare name gives 0.
TEST(OrientationOutsideExif, ReadsOnlyAPlainDigitFromOneToEight) {
  const struct {
    const char* xmp;
    int orientation;
  } cases[] = {
      {"<rdf:Description tiff:Orientation=\"6\"/>", 6},
      {"<tiff:Orientation> 8 </tiff:Orientation>", 8},
      {"tiff:Orientation = '3'", 3},
      {"tiff:Orientation=\"9\"", 0},
      {"tiff:Orientation=\"61\"", 0},
      {"tiff:Orientation=\"x\" tiff:Orientation=\"5\"", 5},
      {"tiff:Orientation=\"", 0},
      {"tiff:Orientation", 0},
  };
  for (const auto& c : cases) {
    const std::string_view text = c.xmp;
    // The brace pair builds the byte span FromXmp reads, from a pointer and a length.
    EXPECT_EQ(COrientationOutsideExif::FromXmp({reinterpret_cast<const unsigned char*>(text.data()), text.size()}),
              c.orientation)
        << c.xmp;
  }
}

// A chunk whose length runs past the end, or a text chunk that inflates to
// nothing, gives no orientation and no fault.
TEST(OrientationOutsideExif, DamagedPngChunksGiveNone) {
  const std::vector<BYTE> png = ReadFile(PhotoPath("orient6_raw_profile.png"));
  // The intact file must give 6, or the damage checks below would prove nothing.
  ASSERT_EQ(COrientationOutsideExif::FromPngChunks(png), 6);
  const std::string_view text(reinterpret_cast<const char*>(png.data()), png.size());
  // The chunk's four-byte length sits just before at, and its data starts at at + 4.
  const size_t at = text.find("zTXt");  // the chunk's type, after its length
  ASSERT_NE(at, std::string_view::npos);
  // This keeps the type and 12 bytes of data, so the declared length runs past the end of the
  // buffer.
  const std::vector<BYTE> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(at + 16));
  EXPECT_EQ(COrientationOutsideExif::FromPngChunks(cut), 0);
  std::vector<BYTE> garbled = png;
  // XORs the data bytes from 23 in up to at + 40 with 0x5A, so the compressed text no longer
  // inflates. The chunk's length and the bytes before that offset stay as they were.
  for (size_t i = at + 4 + 23; i < at + 40; ++i) garbled[i] ^= 0x5A;  // the compressed text
  EXPECT_EQ(COrientationOutsideExif::FromPngChunks(garbled), 0);
}

// The same 16-bit alpha PNG is opened twice. Only one copy is converted to RGB24, which drops the
// alpha band by blending onto white.
TEST(ExportTest, PixelFormatFlattensAlphaOntoWhite) {
  CComPtr<IImageManager> kept, flattened;
  ASSERT_EQ(OpenPhoto("alpha16.png", kept), S_OK);
  ASSERT_EQ(OpenPhoto("alpha16.png", flattened), S_OK);
  AddRgb24(flattened);
  const SDecoded withAlpha = Exported(kept), without = Exported(flattened);
  EXPECT_EQ(withAlpha.bands, 4);
  ASSERT_EQ(without.bands, 3);
  // A transparent corner becomes white. At (200, 150) the red channel stays above 240 and green
  // comes out near 128.
  EXPECT_EQ(without.ColourAt(5, 5), 'W');
  EXPECT_GT(without.At(200, 150).r, 240);
  EXPECT_NEAR(without.At(200, 150).g, 128, 12);
}

// Keep re-encodes a JPEG as JPEG and a PNG as PNG, but a GIF comes out as PNG. The BMP code gives
// a file libvips can load only through ImageMagick.
TEST(ExportTest, CodesChooseTheEncoding) {
  const struct {
    const char* file;
    LONG code;
    const char* loader;
  } cases[] = {
      {"quadrants.jpg", ImageProcess_Format_Keep, "jpegload"}, {"quadrants.png", ImageProcess_Format_Keep, "pngload"},
      {"quadrants.gif", ImageProcess_Format_Keep, "pngload"},  {"quadrants.jpg", ImageProcess_Format_BMP, "magickload"},
      {"quadrants.png", ImageProcess_Format_JPEG, "jpegload"}, {"quadrants.jpg", ImageProcess_Format_PNG, "pngload"},
  };
  for (const auto& c : cases) {
    CComPtr<IImageManager> manager;
    ASSERT_EQ(OpenPhoto(c.file, manager), S_OK);
    const SDecoded out = Exported(manager, c.code);
    // rfind at position 0 is a prefix test, so loader names such as "jpegload_buffer" match
    // "jpegload".
    EXPECT_EQ(out.loader.rfind(c.loader, 0), 0u) << c.file << " " << c.code << " gave " << out.loader;
    EXPECT_EQ(out.Quadrants(), "RGBY");
  }
  CComPtr<IImageManager> manager;
  ASSERT_EQ(OpenPhoto("quadrants.jpg", manager), S_OK);
  std::vector<BYTE> bytes;
  // 3 is not one of the format codes.
  EXPECT_EQ(Export(manager, 3, bytes), E_INVALIDARG);
  EXPECT_EQ(manager->ExportTo(ImageProcess_Format_PNG, nullptr), E_POINTER);
}

TEST(ExportTest, LeavesTheStreamAtTheStartOfThePicture) {
  CComPtr<IImageManager> manager;
  ASSERT_EQ(OpenPhoto("quadrants.jpg", manager), S_OK);
  // The stream already holds three bytes and is positioned at their end. The export must append
  // after them and seek back to offset 3, where the picture begins.
  CComPtr<IStream> stream = StreamOf({'a', 'b', 'c'});
  LARGE_INTEGER end{};
  stream->Seek(end, STREAM_SEEK_END, nullptr);
  ASSERT_EQ(manager->ExportTo(ImageProcess_Format_JPEG, stream), S_OK);
  ULARGE_INTEGER position{};
  stream->Seek(end, STREAM_SEEK_CUR, &position);
  EXPECT_EQ(position.QuadPart, 3u);
  EXPECT_EQ(Decode(ReadRest(stream)).Quadrants(), "RGBY");
}

TEST(JpegOptionsTest, QualityAndMetadata) {
  // Each call opens the fixture afresh, so the settings of one export never carry into another.
  auto exportWith = [](double dblQuality, VARIANT_BOOL bExif) {
    CComPtr<IImageManager> manager;
    EXPECT_EQ(OpenPhoto("exif_thumb.jpg", manager), S_OK);
    CComPtr<IImageJPEGOptions> options;
    EXPECT_EQ(manager->QueryInterface(IImageJPEGOptions::kIID, reinterpret_cast<void**>(&options)), S_OK);
    EXPECT_EQ(options->put_JPEGQuality(dblQuality), S_OK);
    EXPECT_EQ(options->put_AllowExifDataTransfer(bExif), S_OK);
    // 1.5 is refused. The size comparison below shows that 0.1 and 1.0 still take effect, so the
    // refused value does not replace the one already set.
    EXPECT_EQ(options->put_JPEGQuality(1.5), E_INVALIDARG);
    std::vector<BYTE> bytes;
    EXPECT_EQ(Export(manager, ImageProcess_Format_JPEG, bytes), S_OK);
    return bytes;
  };
  const std::vector<BYTE> low = exportWith(0.1, VARIANT_FALSE), high = exportWith(1.0, VARIANT_FALSE);
  EXPECT_LT(low.size(), high.size());
  // EXIF is written only when the transfer is allowed.
  EXPECT_FALSE(Decode(high).bHasExif);
  EXPECT_TRUE(Decode(exportWith(1.0, VARIANT_TRUE)).bHasExif);
}

// From the cases: flags 0 give the original with status 0. Thumbnail plus allow-original gives the
// 160x120 thumbnail with status 1, turned upright like its image. With no thumbnail in the file it
// falls back to the original with status 0. Thumbnail alone then fails with
// IMAGEPROCESS_E_NOTHUMBNAIL.
TEST(EmbeddedThumbnailTest, OpenFlagsChooseThumbnailOrOriginal) {
  const LONG thumbnailOnly = ImageProcess_OpenImage_OpenThumbnail;
  const LONG orOriginal = thumbnailOnly | ImageProcess_OpenImage_OpenThumbnail_AllowOriginal;
  const struct {
    const char* file;
    LONG flags;
    HRESULT hr;
    LONG status;
    LONG cx, cy;
    const char* look;  // colour at the centre, or the quadrants
  } cases[] = {
      {"exif_thumb.jpg", 0, S_OK, 0, 320, 240, "RGBY"},
      {"exif_thumb.jpg", orOriginal, S_OK, 1, 160, 120, "M"},
      {"exif_thumb_orient6.jpg", orOriginal, S_OK, 1, 160, 120, "M"},  // upright like its image
      {"quadrants.jpg", orOriginal, S_OK, 0, 320, 240, "RGBY"},
      {"quadrants.jpg", thumbnailOnly, IMAGEPROCESS_E_NOTHUMBNAIL, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    CComPtr<IImageManager> manager;
    LONG lStatus = 0;
    ASSERT_EQ(OpenPhoto(c.file, manager, c.flags, &lStatus), c.hr) << c.file;
    EXPECT_EQ(lStatus, c.status) << c.file;
    if (FAILED(c.hr)) continue;
    SIZE size{};
    ASSERT_EQ(manager->get_ImageResolution(&size), S_OK);
    AddOrientation(manager);
    const SDecoded out = Exported(manager);
    EXPECT_EQ(out.width, c.cx) << c.file;
    EXPECT_EQ(out.height, c.cy) << c.file;
    EXPECT_EQ(size.cx, c.cx) << c.file;
    // A one-letter look names the centre colour; a longer one names the four quadrants.
    const bool bPlain = std::string(c.look).size() == 1;
    const std::string look = bPlain ? std::string(1, out.ColourAt(out.width / 2, out.height / 2)) : out.Quadrants();
    EXPECT_EQ(look, c.look) << c.file;
  }
}

// An operation the library did not make.
struct CForeignOperation : IImageOperation {
  // Answers only IUnknown and IImageOperation. The counts it returns are fixed and it never
  // deletes itself, because it lives on the test's stack.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IImageOperation ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
};

TEST(OperationTest, NamesAndSettingsAreChecked) {
  CComPtr<IImageOperationFactory> factory;
  ASSERT_EQ(CreateInstance(CLSID_ImageOperationFactory, nullptr, CLSCTX_ALL, &factory), S_OK);
  std::wstring guid = GuidToString(GUID_ImageOperation_Resize);
  for (wchar_t& c : guid) c = static_cast<wchar_t>(std::towlower(c));
  const struct {
    std::wstring name;
    HRESULT hr;
  } cases[] = {
      {L"Image.Operation.Resize." + guid, S_OK},
      {L"Image.Operation.Resize." + GuidToString(GUID_ImageOperation_Orientation), IMAGEPROCESS_E_UNKNOWNOPERATION},
      {L"Image.Operation.Resize.", IMAGEPROCESS_E_UNKNOWNOPERATION},
      {L"Image.Operation.Rotate." + GuidToString(GUID_ImageOperation_Resize), IMAGEPROCESS_E_UNKNOWNOPERATION},
      {L"", E_INVALIDARG},
  };
  for (const auto& c : cases) {
    CComPtr<IImageOperation> operation;
    CComBSTR name(c.name);
    EXPECT_EQ(factory->CreateOperation(name, &operation), c.hr) << Utf8FromWide(c.name);
    if (FAILED(c.hr)) continue;
    CComBSTR back;
    ASSERT_EQ(operation->get_Name(&back), S_OK);
    EXPECT_EQ(back.ToWString(), c.name);
    CComPtr<IImageResizeConfiguration> config;
    ASSERT_EQ(operation.QueryInterface(&config), S_OK);
    // A zero width is refused, and resize mode 9 is out of range.
    EXPECT_EQ(config->put_Resolution(SIZE{0, 10}), E_INVALIDARG);
    EXPECT_EQ(config->put_ResizeMode(9), E_INVALIDARG);
  }
  CComPtr<IImagePixelFormatConfiguration> pixels;
  ASSERT_EQ(Operation(ImageProcess_Operation_PixelFormat, GUID_ImageOperation_PixelFormat).QueryInterface(&pixels),
            S_OK);
  // Pixel format 4 is refused.
  EXPECT_EQ(pixels->put_PixelFormat(4), E_INVALIDARG);

  CComPtr<IImageManager> manager;
  ASSERT_EQ(OpenPhoto("quadrants.jpg", manager), S_OK);
  CComPtr<IImageOperationList> list;
  ASSERT_EQ(manager->QueryInterface(IImageOperationList::kIID, reinterpret_cast<void**>(&list)), S_OK);
  CForeignOperation foreign;
  // An operation not made by the library's operation factory is refused.
  EXPECT_EQ(list->AddOperation(&foreign), E_INVALIDARG);
}

}  // namespace
