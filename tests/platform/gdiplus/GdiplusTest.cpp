// The GDI+ layer: start-up, decoding, encoders, thumbnails, drawing and the
// bitmaps made from device-independent bitmaps and shell handles.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>
#include <memory>

#include "../../fixtures/photos/PhotoTestSupport.h"
#include "platform/gdiplus/BmpCodec.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/gdiplus/VipsDecoder.h"
#include "platform/gdiplus/VipsEncoder.h"
#include "platform/system/TextConversion.h"
#include "VectorPictures.h"

using namespace Gdiplus;
using namespace PhotoTest;

namespace {

// ListsTheFiveEncoders expects the encoders in this order, paired with the MIME types bmp, jpeg,
// gif, tiff and png.
const CLSID kBmp{0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const CLSID kJpeg{0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const CLSID kGif{0x557cf402, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const CLSID kTiff{0x557cf405, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const CLSID kPng{0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// GDI+ stays started for the whole test program, as an owner would keep it.
class GdiplusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    GdiplusStartupInput input;
    // The token stored here is the one TearDown hands back to GdiplusShutdown.
    ASSERT_EQ(GdiplusStartup(&m_token, &input, nullptr), Ok);
  }
  void TearDown() override { GdiplusShutdown(m_token); }

 private:
  ULONG_PTR m_token = 0;
};
// Registering from a static initialiser puts the environment in place before the tests run; gtest
// takes ownership of the object, and the pointer is kept only so the call happens.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// A test name from a fixture's file name.
template <class Case>
std::string FileName(const ::testing::TestParamInfo<Case>& info) {
  // Every character that is not a letter or digit becomes an underscore, since gtest accepts only
  // those in parameter names: "quadrants.jpg" gives "quadrants_jpg".
  std::string name = info.param.file;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

std::unique_ptr<Image> LoadPhoto(const std::string& name) {
  // The file is decoded from an in-memory stream of its bytes, not from the path.
  return std::unique_ptr<Image>(new Image(StreamOf(ReadFile(PhotoPath(name)))));
}

std::vector<BYTE> Encode(Image& image, const CLSID& encoder, const EncoderParameters* params = nullptr) {
  // Saves into an empty memory stream, rewinds it and returns everything written. A failed save is
  // flagged by the expectation, but whatever the stream holds is still returned.
  CComPtr<IStream> stream = StreamOf({});
  EXPECT_EQ(image.Save(stream, &encoder, params), Ok);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return ReadRest(stream);
}

// value is taken by reference because the parameter stores its address, so the returned struct is
// only usable while that ULONG lives.
EncoderParameters Quality(ULONG& value) {
  EncoderParameters params{};
  params.Count = 1;
  params.Parameter[0] = EncoderParameter{EncoderQuality, 1, EncoderParameterValueTypeLong, &value};
  return params;
}

// Each startup must give a distinct non-zero token and raise the count by one, and shutting both
// down restores the count. Version 2 is refused with the token left at 0, and a null token pointer
// is InvalidParameter.
TEST(GdiplusStartupTest, CountsStartupsAndChecksTheVersion) {
  const LONG before = GdiplusStartupCount();
  GdiplusStartupInput input;
  ULONG_PTR first = 0, second = 0;
  ASSERT_EQ(GdiplusStartup(&first, &input, nullptr), Ok);
  ASSERT_EQ(GdiplusStartup(&second, &input, nullptr), Ok);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(GdiplusStartupCount(), before + 2);
  GdiplusShutdown(first);
  GdiplusShutdown(second);
  EXPECT_EQ(GdiplusStartupCount(), before);

  input.GdiplusVersion = 2;
  ULONG_PTR token = 0;
  EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), UnsupportedGdiplusVersion);
  EXPECT_EQ(token, 0u);
  EXPECT_EQ(GdiplusStartup(nullptr, &input, nullptr), InvalidParameter);
}

TEST(GdiplusStartupTest, ListsTheFiveEncoders) {
  UINT count = 0, size = 0;
  ASSERT_EQ(GetImageEncodersSize(&count, &size), Ok);
  ASSERT_EQ(count, 5u);
  std::vector<ImageCodecInfo> codecs(count);
  // A buffer one byte short of the reported size is refused, so the size check is exact.
  EXPECT_EQ(GetImageEncoders(count, size - 1, codecs.data()), InvalidParameter);
  ASSERT_EQ(GetImageEncoders(count, size, codecs.data()), Ok);
  const wchar_t* mime[] = {L"image/bmp", L"image/jpeg", L"image/gif", L"image/tiff", L"image/png"};
  const CLSID* clsid[] = {&kBmp, &kJpeg, &kGif, &kTiff, &kPng};
  for (UINT i = 0; i < count; ++i) {
    EXPECT_STREQ(codecs[i].MimeType, mime[i]);
    EXPECT_EQ(codecs[i].Clsid, *clsid[i]);
  }
}

struct SLoadCase {
  const char* file;
  UINT width, height;
  GUID rawFormat;
  PixelFormat pixelFormat;
};
// Makes gtest print only the file name when it reports a case.
void PrintTo(const SLoadCase& c, std::ostream* os) { *os << c.file; }

class LoadTest : public ::testing::TestWithParam<SLoadCase> {};

TEST_P(LoadTest, ReportsSizeAndFormats) {
  const SLoadCase& c = GetParam();
  // A file the fixture script could not make is skipped, not failed.
  if (!PhotoExists(c.file)) {
    GTEST_SKIP() << c.file << " was not made (no encoder)";
  }
  auto image = LoadPhoto(c.file);
  ASSERT_EQ(image->GetLastStatus(), Ok);
  EXPECT_EQ(image->GetWidth(), c.width);
  EXPECT_EQ(image->GetHeight(), c.height);
  GUID raw{};
  EXPECT_EQ(image->GetRawFormat(&raw), Ok);
  EXPECT_EQ(raw, c.rawFormat);
  EXPECT_EQ(image->GetPixelFormat(), c.pixelFormat);
  // Whatever the source, the pixels come through a save.
  const SDecoded png = Decode(Encode(*image, kPng));
  ASSERT_TRUE(png.bOk);
  // Only the 320-wide pictures have the four-colour quadrant layout; the 400 × 300 ones are
  // checked only for size and formats.
  if (c.width == 320) {
    EXPECT_EQ(png.Quadrants(), "RGBY");
  }
}

// WebP and HEIC have no raw-format GUID here, so ImageFormatUndefined is expected. GIF reads as
// 32bpp ARGB and the 16-bit alpha PNG as 64bpp ARGB.
INSTANTIATE_TEST_SUITE_P(
    Photos, LoadTest,
    ::testing::Values(SLoadCase{"quadrants.jpg", 320, 240, ImageFormatJPEG, PixelFormat24bppRGB},
                      SLoadCase{"quadrants.png", 320, 240, ImageFormatPNG, PixelFormat24bppRGB},
                      SLoadCase{"quadrants.gif", 320, 240, ImageFormatGIF, PixelFormat32bppARGB},
                      SLoadCase{"quadrants.tif", 320, 240, ImageFormatTIFF, PixelFormat24bppRGB},
                      SLoadCase{"quadrants.webp", 320, 240, ImageFormatUndefined, PixelFormat24bppRGB},
                      SLoadCase{"quadrants.heic", 320, 240, ImageFormatUndefined, PixelFormat24bppRGB},
                      SLoadCase{"bmp_v2.bmp", 320, 240, ImageFormatBMP, PixelFormat24bppRGB},
                      SLoadCase{"bmp_v3.bmp", 320, 240, ImageFormatBMP, PixelFormat24bppRGB},
                      SLoadCase{"bmp_palette.bmp", 320, 240, ImageFormatBMP, PixelFormat24bppRGB},
                      SLoadCase{"bmp_v5.bmp", 400, 300, ImageFormatBMP, PixelFormat32bppARGB},
                      SLoadCase{"alpha.png", 400, 300, ImageFormatPNG, PixelFormat32bppARGB},
                      SLoadCase{"alpha16.png", 400, 300, ImageFormatPNG, PixelFormat64bppARGB}),
    FileName<SLoadCase>);

struct SBadCase {
  const char* file;
  Status load;        // the status the load leaves
  UINT width;         // what the header still tells
};
void PrintTo(const SBadCase& c, std::ostream* os) { *os << c.file; }

class UndecodableTest : public ::testing::TestWithParam<SBadCase> {};

// A picture that did not decode must write nothing: the save fails and the stream stays empty.
// This holds even for truncated.jpg, whose load status is Ok.
TEST_P(UndecodableTest, GivesAnImageThatCannotBeSaved) {
  const SBadCase& c = GetParam();
  auto image = LoadPhoto(c.file);
  EXPECT_EQ(image->GetLastStatus(), c.load);
  EXPECT_EQ(image->GetWidth(), c.width);
  CComPtr<IStream> stream = StreamOf({});
  EXPECT_NE(image->Save(stream, &kPng), Ok);
  EXPECT_TRUE(ReadRest(stream).empty());
}

// Damaged data gives UnknownImageFormat with width 0. The oversized declared PNG gives OutOfMemory
// instead.
INSTANTIATE_TEST_SUITE_P(Photos, UndecodableTest,
                         ::testing::Values(SBadCase{"empty.jpg", UnknownImageFormat, 0},
                                           SBadCase{"random.jpg", UnknownImageFormat, 0},
                                           SBadCase{"corrupt_header.jpg", UnknownImageFormat, 0},
                                           SBadCase{"large_declared.png", OutOfMemory, 0},
                                           // The header is whole; the pixels run out.
                                           SBadCase{"truncated.jpg", Ok, 320}),
                         FileName<SBadCase>);

// Three junk bytes come before the JPEG, and the stream is seeked past them. Decoding succeeds
// only if Image starts reading at the stream's current position, not at 0.
TEST(ImageTest, LoadsFromTheStreamsPosition) {
  std::vector<BYTE> bytes{'x', 'y', 'z'};
  const std::vector<BYTE> jpeg = ReadFile(PhotoPath("quadrants.jpg"));
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
  CComPtr<IStream> stream = StreamOf(bytes);
  LARGE_INTEGER skip{};
  skip.QuadPart = 3;
  stream->Seek(skip, STREAM_SEEK_SET, nullptr);
  Image image(stream);
  EXPECT_EQ(image.GetLastStatus(), Ok);
  EXPECT_EQ(image.GetWidth(), 320u);
}

TEST(ImageTest, EncodersRoundTripThePicture) {
  auto image = LoadPhoto("quadrants.png");
  const struct {
    const CLSID* clsid;
    const char* loader;
  } cases[] = {{&kBmp, "magickload"}, {&kJpeg, "jpegload"}, {&kGif, "gifload"}, {&kTiff, "tiffload"},
               {&kPng, "pngload"}};
  for (const auto& c : cases) {
    const SDecoded out = Decode(Encode(*image, *c.clsid));
    ASSERT_TRUE(out.bOk) << c.loader;
    EXPECT_EQ(out.loader.rfind(c.loader, 0), 0u) << out.loader;
    EXPECT_EQ(out.width, 320);
    EXPECT_EQ(out.Quadrants(), "RGBY") << c.loader;
  }
  // An unknown class id fails with InvalidParameter. GetLastStatus reports that once and then
  // returns Ok, so reading the status resets it.
  const CLSID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  CComPtr<IStream> stream = StreamOf({});
  EXPECT_EQ(image->Save(stream, &unknown), InvalidParameter);
  EXPECT_EQ(image->GetLastStatus(), InvalidParameter);
  EXPECT_EQ(image->GetLastStatus(), Ok);
}

TEST(ImageTest, BmpIs24BitBottomUpWithPaddedRows) {
  // 5 pixels of 3 bytes: rows of 15 bytes padded to 16.
  Bitmap bitmap(5, 2, PixelFormat24bppRGB);
  const std::vector<BYTE> bmp = Encode(bitmap, kBmp);
  // 14 bytes of file header plus the 40-byte info header make 54, followed by two 16-byte rows, 86
  // bytes in all.
  ASSERT_EQ(bmp.size(), 54u + 2 * 16);
  EXPECT_EQ(std::memcmp(bmp.data(), "BM", 2), 0);
  BITMAPINFOHEADER header;
  std::memcpy(&header, bmp.data() + 14, sizeof header);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 5);
  EXPECT_EQ(header.biHeight, 2);  // positive: bottom-up
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, BI_RGB);
}

// Both the 8-bit and 16-bit alpha PNGs are flattened on white for BMP and JPEG. The transparent
// corner must sum above 735, and the half-red centre keeps red above 240 with green and blue near
// 128. PNG keeps four bands, with alpha 0 in the corner and about 128 in the centre.
TEST(ImageTest, AlphaIsFlattenedOnWhiteForBmpAndJpegAndKeptForPng) {
  for (const char* file : {"alpha.png", "alpha16.png"}) {
    auto image = LoadPhoto(file);
    for (const CLSID* clsid : {&kBmp, &kJpeg}) {
      const SDecoded out = Decode(Encode(*image, *clsid));
      ASSERT_TRUE(out.bOk);
      EXPECT_EQ(out.bands, 3);
      const SRgba corner = out.At(5, 5), centre = out.At(200, 150);
      EXPECT_GT(corner.r + corner.g + corner.b, 3 * 245) << file;
      // Half-transparent red over white.
      EXPECT_GT(centre.r, 240) << file;
      EXPECT_NEAR(centre.g, 128, 12) << file;
      EXPECT_NEAR(centre.b, 128, 12) << file;
    }
    const SDecoded png = Decode(Encode(*image, kPng));
    ASSERT_EQ(png.bands, 4);
    EXPECT_EQ(png.At(5, 5).a, 0);
    EXPECT_NEAR(png.At(200, 150).a, 128, 2);
  }
}

TEST(ImageTest, JpegQualityParameter) {
  auto image = LoadPhoto("quadrants.png");
  ULONG low = 5, high = 100, bad = 101;
  // The three ULONGs must outlive the parameter blocks, which point at them.
  EncoderParameters lowParams = Quality(low), highParams = Quality(high), badParams = Quality(bad);
  // Quality 5 must give a smaller JPEG than 100; 101 is out of range and the save is refused.
  EXPECT_LT(Encode(*image, kJpeg, &lowParams).size(), Encode(*image, kJpeg, &highParams).size());
  CComPtr<IStream> stream = StreamOf({});
  EXPECT_EQ(image->Save(stream, &kJpeg, &badParams), InvalidParameter);
}

TEST(ImageTest, SavesToAFile) {
  auto image = LoadPhoto("quadrants.jpg");
  // A per-process temporary folder and a non-ASCII file name exercise the wide path conversion.
  // Saving into a folder that does not exist reports Win32Error.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv_gdiplus_test." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "out \u00fc.jpg").string();
  ASSERT_EQ(image->Save(WideFromUtf8(file).c_str(), &kJpeg), Ok);
  EXPECT_EQ(Decode(ReadFile(file)).Quadrants(), "RGBY");
  const std::string missing = (dir / "no such folder" / "out.jpg").string();
  EXPECT_EQ(image->Save(WideFromUtf8(missing).c_str(), &kJpeg), Win32Error);
  std::filesystem::remove_all(dir);
}

TEST(ImageTest, ThumbnailHasExactlyTheAskedSize) {
  auto image = LoadPhoto("quadrants.jpg");
  // The thumbnail comes back exactly 64 × 20, though that does not keep the 4:3 shape.
  std::unique_ptr<Image> thumbnail(image->GetThumbnailImage(64, 20));
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->GetLastStatus(), Ok);
  EXPECT_EQ(thumbnail->GetWidth(), 64u);
  EXPECT_EQ(thumbnail->GetHeight(), 20u);
  EXPECT_EQ(Decode(Encode(*thumbnail, kPng)).Quadrants(), "RGBY");
  // A side of 0 counts as 1; a broken image gives a broken thumbnail.
  std::unique_ptr<Image> thin(image->GetThumbnailImage(40, 0));
  EXPECT_EQ(thin->GetHeight(), 1u);
  auto broken = LoadPhoto("random.jpg");
  std::unique_ptr<Image> none(broken->GetThumbnailImage(64, 48));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetWidth(), 0u);
  EXPECT_NE(none->GetLastStatus(), Ok);
}

TEST(GraphicsTest, DrawsScaledWithEitherQuality) {
  auto image = LoadPhoto("quadrants.jpg");
  for (InterpolationMode mode : {InterpolationModeLowQuality, InterpolationModeHighQuality}) {
    // Both interpolation modes must keep the four quadrants when drawing 320 × 240 into 160 × 120,
    // on a bitmap of the source's pixel format.
    Bitmap bitmap(160, 120, image->GetPixelFormat());
    Graphics graphics(&bitmap);
    EXPECT_EQ(graphics.SetInterpolationMode(mode), Ok);
    EXPECT_EQ(graphics.DrawImage(image.get(), 0, 0, 160, 120), Ok);
    EXPECT_EQ(bitmap.GetWidth(), 160u);
    EXPECT_EQ(Decode(Encode(bitmap, kPng)).Quadrants(), "RGBY");
  }
}

TEST(GraphicsTest, DrawsPartsIntoPartsOverWhatIsThere) {
  auto image = LoadPhoto("quadrants.jpg");
  Bitmap bitmap(100, 100, PixelFormat32bppARGB);
  Graphics graphics(&bitmap);
  // The green top-right quadrant, into the left half only.
  ASSERT_EQ(graphics.DrawImage(image.get(), Rect(0, 0, 50, 100), 160, 0, 160, 120, UnitPixel), Ok);
  const SDecoded out = Decode(Encode(bitmap, kPng));
  ASSERT_EQ(out.bands, 4);
  EXPECT_EQ(out.ColourAt(25, 50), 'G');
  EXPECT_EQ(out.At(25, 50).a, 255);
  EXPECT_EQ(out.At(75, 50).a, 0);  // untouched: still transparent
  // A source rectangle given in inches is NotImplemented. A null image is InvalidParameter, which
  // also becomes the Graphics object's last status.
  EXPECT_EQ(graphics.DrawImage(image.get(), Rect(0, 0, 50, 100), 0, 0, 10, 10, UnitInch), NotImplemented);
  EXPECT_EQ(graphics.DrawImage(nullptr, 0, 0, 10, 10), InvalidParameter);
  EXPECT_EQ(graphics.GetLastStatus(), InvalidParameter);
}

// A picture decoded from a stream and then drawn on is saved with the drawing,
// not decoded anew from the bytes it was loaded from; one that was not drawn
// on saves the same bytes every time.
TEST(GraphicsTest, APictureDrawnOnIsSavedWithTheDrawing) {
  auto image = LoadPhoto("quadrants.jpg");
  const std::vector<BYTE> before = Encode(*image, kJpeg);
  // An untouched image must save identical bytes each time.
  EXPECT_EQ(Encode(*image, kJpeg), before);
  auto other = LoadPhoto("quadrants.png");
  Graphics graphics(image.get());
  // The other picture's yellow bottom-right quadrant over the red top-left one.
  ASSERT_EQ(graphics.DrawImage(other.get(), Rect(0, 0, 160, 120), 160, 120, 160, 120, UnitPixel), Ok);
  // Only the top-left quadrant changes, from red to yellow, so "RGBY" becomes "YGBY".
  EXPECT_EQ(Decode(Encode(*image, kPng)).Quadrants(), "YGBY");
}

TEST(BitmapTest, FromDeviceIndependentBitmaps) {
  // 3 × 2 pixels; the first row in memory is the bottom one unless the
  // height is negative.
  const BYTE red[] = {0, 0, 255}, blue[] = {255, 0, 0};
  for (const WORD bits : {WORD{24}, WORD{32}}) {
    for (const bool bTopDown : {false, true}) {
      const std::size_t stride = 12;  // 24 bits: 9 bytes padded to 12; 32 bits: 3 × 4
      std::vector<BYTE> pixels(stride * 2, 0);
      for (int x = 0; x < 3; ++x) {
        // The colour bytes are in blue, green, red order, so red is {0,0,255}. Memory row 0 is red
        // and row 1 is blue; with 32 bits each fourth byte stays 0.
        std::memcpy(&pixels[x * (bits / 8)], red, 3);
        std::memcpy(&pixels[stride + x * (bits / 8)], blue, 3);
      }
      BITMAPINFO info{};
      // A negative height marks top-down rows. Bottom-up, memory row 0 (red) becomes image row 1,
      // so (1, 0) reads blue.
      info.bmiHeader = BITMAPINFOHEADER{40, 3, bTopDown ? -2 : 2, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
      Bitmap bitmap(&info, pixels.data());
      ASSERT_EQ(bitmap.GetLastStatus(), Ok);
      // 32 bits with BI_RGB gives a format with no alpha, so the zero fourth bytes do not make the
      // pixels transparent.
      EXPECT_EQ(bitmap.GetPixelFormat(), bits == 32 ? PixelFormat32bppRGB : PixelFormat24bppRGB);
      const SDecoded out = Decode(Encode(bitmap, kPng));
      ASSERT_EQ(out.height, 2);
      EXPECT_EQ(out.ColourAt(1, 0), bTopDown ? 'R' : 'B') << bits;
      EXPECT_EQ(out.ColourAt(1, 1), bTopDown ? 'B' : 'R') << bits;
    }
  }
  // A null header is refused with InvalidParameter.
  Bitmap none(static_cast<const BITMAPINFO*>(nullptr), nullptr);
  EXPECT_EQ(none.GetLastStatus(), InvalidParameter);
}

TEST(BitmapTest, FromShellHandles) {
  // Red, then green with alpha 0.
  const BYTE rgba[] = {255, 0, 0, 255, 0, 255, 0, 0};
  HBITMAP hBitmap = KVCreateBitmapHandle(2, 1, rgba);
  HICON hIcon = KVCreateIconHandle(2, 1, rgba);
  ASSERT_TRUE(hBitmap && hIcon);
  // Both handles are destroyed before any check, so each Bitmap must hold its own pixels.
  Bitmap fromBitmap(hBitmap, nullptr);
  Bitmap fromIcon(hIcon);
  EXPECT_TRUE(DeleteObject(hBitmap));
  EXPECT_TRUE(DestroyIcon(hIcon));
  // A bitmap handle yields three bands without alpha, while an icon keeps alpha, so the green
  // pixel's alpha 0 survives only in fromIcon.
  EXPECT_EQ(fromBitmap.GetPixelFormat(), PixelFormat32bppRGB);
  EXPECT_EQ(fromIcon.GetPixelFormat(), PixelFormat32bppARGB);
  const SDecoded opaque = Decode(Encode(fromBitmap, kPng));
  const SDecoded clear = Decode(Encode(fromIcon, kPng));
  EXPECT_EQ(opaque.bands, 3);
  EXPECT_EQ(opaque.ColourAt(1, 0), 'G');
  ASSERT_EQ(clear.bands, 4);
  EXPECT_EQ(clear.At(1, 0).a, 0);
  // A zero width yields no handle, and a Bitmap from a null icon is InvalidParameter.
  EXPECT_EQ(KVCreateBitmapHandle(0, 1, rgba), nullptr);
  Bitmap fromNothing(static_cast<HICON>(nullptr));
  EXPECT_EQ(fromNothing.GetLastStatus(), InvalidParameter);
}

TEST(BitmapTest, CloneIsIndependentAndKeepsItsType) {
  auto image = LoadPhoto("quadrants.jpg");
  Bitmap original(32, 24, PixelFormat24bppRGB);
  std::unique_ptr<Bitmap> copy(original.Clone());
  ASSERT_TRUE(copy);
  Graphics graphics(copy.get());
  ASSERT_EQ(graphics.DrawImage(image.get(), 0, 0, 32, 24), Ok);
  EXPECT_EQ(Decode(Encode(*copy, kPng)).Quadrants(), "RGBY");
  // Drawing went into the clone only; the original stays all black ("KKKK"). Cloning a decoded
  // Image gives an image of the same width that is not a Bitmap.
  EXPECT_EQ(Decode(Encode(original, kPng)).Quadrants(), "KKKK");
  std::unique_ptr<Image> copyOfImage(image->Clone());
  EXPECT_EQ(copyOfImage->GetWidth(), 320u);
  EXPECT_EQ(dynamic_cast<Bitmap*>(copyOfImage.get()), nullptr);
}

// Our own reader serves BMP where libvips has no loader: it must read every
// header version the same as ImageMagick does.
TEST(BmpReaderTest, ReadsEveryHeaderVersionLikeImageMagick) {
  // Each version is read by KVBmp::Read, encoded to PNG and decoded. Its width, band count and
  // pixels must equal what Decode gets from the raw BMP bytes.
  for (const char* file : {"bmp_v2.bmp", "bmp_v3.bmp", "bmp_v5.bmp", "bmp_palette.bmp"}) {
    const std::vector<BYTE> bytes = ReadFile(PhotoPath(file));
    KVVips::ImageRef own;
    ASSERT_EQ(KVBmp::Read(bytes.data(), bytes.size(), own), 0) << file;
    std::vector<BYTE> png;
    ASSERT_EQ(KVVips::Encode(own.Get(), KVVips::EncodedFormat::Png, 0, true, png), 0);
    const SDecoded ours = Decode(png), magick = Decode(bytes);
    ASSERT_EQ(ours.width, magick.width) << file;
    ASSERT_EQ(ours.bands, magick.bands) << file;
    EXPECT_EQ(ours.pixels, magick.pixels) << file;
  }
  const std::vector<BYTE> bytes = ReadFile(PhotoPath("bmp_v3.bmp"));
  KVVips::ImageRef cut;
  // Half the file must fail to read. The vips error is cleared so it does not carry into later
  // tests.
  EXPECT_NE(KVBmp::Read(bytes.data(), bytes.size() / 2, cut), 0);
  vips_error_clear();
}

// A small JPEG 2000 picture encoded by libvips; empty where it has no encoder.
std::vector<BYTE> Jpeg2000Bytes() {
  // An 8 × 8 one-band picture of 64 equal bytes; the copying constructor lets the temporary string
  // go away afterwards.
  auto grey = KVVips::ImageRef::Adopt(vips_image_new_from_memory_copy(std::string(64, '\x40').data(), 64, 8, 8, 1,
                                                                     VIPS_FORMAT_UCHAR));
  void* pData = nullptr;
  std::size_t cb = 0;
  // If making the image or the JPEG 2000 save fails, the vips error is cleared and an empty vector
  // is returned, which the policy test skips.
  if (!grey || vips_jp2ksave_buffer(grey.Get(), &pData, &cb, nullptr) != 0) {
    vips_error_clear();
    return {};
  }
  std::vector<BYTE> bytes(static_cast<BYTE*>(pData), static_cast<BYTE*>(pData) + cb);
  // libvips's buffer is freed with g_free once its bytes are copied.
  g_free(pData);
  return bytes;
}

// Which decoders each route reaches, by the bytes alone: the raster formats
// on both, SVG for a photo file only, document formats on neither. BMP has no
// loader that reads from a source, so a file of it is read from memory.
TEST(DecoderPolicyTest, EachRouteReachesOnlyItsDecoders) {
  ASSERT_TRUE(KVVips::Start());
  const auto bytesOf = [](const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); };
  const struct {
    const char* name;
    std::vector<BYTE> bytes;
    // Whether the CoverArt route, the Photo route and a source loader should find a loader for
    // these bytes.
    bool bCoverArt, bPhoto, bFromSource;
  } kCases[] = {
      {"jpeg", ReadFile(PhotoPath("quadrants.jpg")), true, true, true},
      {"png", ReadFile(PhotoPath("quadrants.png")), true, true, true},
      {"gif", ReadFile(PhotoPath("quadrants.gif")), true, true, true},
      {"webp", ReadFile(PhotoPath("quadrants.webp")), true, true, true},
      {"tiff", ReadFile(PhotoPath("quadrants.tif")), true, true, true},
      {"heif", ReadFile(PhotoPath("quadrants.heic")), true, true, true},
      {"bmp", ReadFile(PhotoPath("bmp_v3.bmp")), true, true, false},
      {"jpeg 2000", Jpeg2000Bytes(), true, true, true},
      {"svg", bytesOf(VectorTest::BlueSquareSvg()), false, true, true},
      {"pdf", bytesOf(VectorTest::MinimalPdf()), false, false, false},
      {"postscript", bytesOf(VectorTest::MinimalPostScript()), false, false, false},
  };
  using KVVips::DecodeRoute;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.bytes.empty()) continue;  // no HEIF or JPEG 2000 encoder on this machine
    EXPECT_EQ(KVVips::FindLoader(c.bytes.data(), c.bytes.size(), DecodeRoute::CoverArt) != nullptr, c.bCoverArt);
    EXPECT_EQ(KVVips::FindLoader(c.bytes.data(), c.bytes.size(), DecodeRoute::Photo) != nullptr, c.bPhoto);
    // With no route given, the result must match CoverArt.
    EXPECT_EQ(KVVips::FindLoader(c.bytes.data(), c.bytes.size()) != nullptr, c.bCoverArt) << "the default route";
    for (DecodeRoute route : {DecodeRoute::CoverArt, DecodeRoute::Photo}) {
      const bool bAllowed = route == DecodeRoute::Photo ? c.bPhoto : c.bCoverArt;
      auto source = KVVips::SourceRef::Adopt(vips_source_new_from_memory(c.bytes.data(), c.bytes.size()));
      // A source loader is expected only when the route allows the format and the format reads
      // from a source. BMP is allowed on both routes, so it finds no source loader here but still
      // loads from the buffer.
      EXPECT_EQ(KVVips::FindSourceLoader(source.Get(), route) != nullptr, bAllowed && c.bFromSource);
      KVVips::ImageRef image;
      EXPECT_EQ(KVVips::LoadBuffer(c.bytes.data(), c.bytes.size(), image, route) == 0, bAllowed);
      vips_error_clear();
    }
  }
  // The PDF is one that libvips would render (a libvips process that loads
  // its PDF module, which this one never does): only the route keeps it out.
  const std::filesystem::path pdf =
      std::filesystem::temp_directory_path() / ("kv-policy-" + std::to_string(::getpid()) + ".pdf");
  std::ofstream(pdf, std::ios::binary) << VectorTest::MinimalPdf();
  // The tool runs in another process, with stderr merged into the pipe, so an error message would
  // be read in place of the width.
  FILE* pipe = ::popen(("vipsheader -f width '" + pdf.string() + "' 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char width[64] = {};
  const bool bRead = std::fgets(width, sizeof(width), pipe) != nullptr;
  ::pclose(pipe);
  std::filesystem::remove(pdf);
  ASSERT_TRUE(bRead);
  // A width of 32 shows the PDF itself can be loaded, so the refusals above come from the route
  // alone.
  EXPECT_STREQ(width, "32\n");
}

TEST(DecoderPolicyTest, ImagesDecodeWithTheirRoutesDecodersToTheEnd) {
  const std::string svg = VectorTest::BlueSquareSvg();
  const std::vector<BYTE> bytes(svg.begin(), svg.end());
  Image raster(StreamOf(bytes));
  // The default route refuses SVG with UnknownImageFormat and width 0, while the Photo route loads
  // it 64 wide.
  EXPECT_EQ(raster.GetLastStatus(), UnknownImageFormat);
  EXPECT_EQ(raster.GetWidth(), 0u);

  Image photo(StreamOf(bytes), KVVips::DecodeRoute::Photo);
  ASSERT_EQ(photo.GetLastStatus(), Ok);
  EXPECT_EQ(photo.GetWidth(), 64u);
  // The thumbnail decodes the bytes again, with the same route.
  std::unique_ptr<Image> thumbnail(photo.GetThumbnailImage(32, 24));
  ASSERT_EQ(thumbnail->GetLastStatus(), Ok);
  const SDecoded png = Decode(Encode(*thumbnail, kPng));
  ASSERT_TRUE(png.bOk);
  EXPECT_EQ(png.width, 32);
  // The blue square fills the centre, with white at (2, 2).
  EXPECT_EQ(png.ColourAt(16, 12), 'B');
  EXPECT_EQ(png.ColourAt(2, 2), 'W');
}

TEST(BitmapTest, HandsOutBitmapHandlesOverTheBackgroundAndIconHandlesWithAlpha) {
  // Opaque red, transparent green, half-transparent black.
  const BYTE rgba[] = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 128};
  HICON hSource = KVCreateIconHandle(3, 1, rgba);
  ASSERT_TRUE(hSource);
  Bitmap bitmap(hSource);
  DestroyIcon(hSource);

  HBITMAP hBitmap = nullptr;
  // GetHBITMAP puts each pixel over the given background, here blue. Opaque red stays red, fully
  // transparent green becomes blue, and black at alpha 128 gives about 127 blue. Every output
  // alpha is 255.
  ASSERT_EQ(bitmap.GetHBITMAP(Color(0, 0, 255), &hBitmap), Ok);
  ASSERT_EQ(hBitmap->width, 3);
  ASSERT_EQ(hBitmap->height, 1);
  const std::vector<BYTE> expected{255, 0, 0, 255, 0, 0, 255, 255};
  EXPECT_EQ(std::vector<BYTE>(hBitmap->rgba.begin(), hBitmap->rgba.begin() + 8), expected);
  EXPECT_NEAR(hBitmap->rgba[10], 127, 2);  // black half over blue
  EXPECT_EQ(hBitmap->rgba[11], 255);
  DeleteObject(hBitmap);

  HICON hIcon = nullptr;
  ASSERT_EQ(bitmap.GetHICON(&hIcon), Ok);
  // GetHICON returns the straight RGBA bytes unchanged, alpha included.
  EXPECT_EQ(hIcon->rgba, std::vector<BYTE>(rgba, rgba + sizeof(rgba)));
  DestroyIcon(hIcon);

  // A decoded photo without alpha comes out opaque, at its own size.
  auto photo = LoadPhoto("quadrants.jpg");
  // A thumbnail of a decoded photo is a Bitmap, so it can give a handle: 32 × 24 × 4 = 3072 bytes,
  // opaque, with a strongly red first pixel.
  std::unique_ptr<Image> scaled(photo->GetThumbnailImage(32, 24));
  auto* pScaled = dynamic_cast<Bitmap*>(scaled.get());
  ASSERT_NE(pScaled, nullptr);
  ASSERT_EQ(pScaled->GetHBITMAP(Color(Color::White), &hBitmap), Ok);
  EXPECT_EQ(hBitmap->width, 32);
  EXPECT_EQ(hBitmap->rgba.size(), 32u * 24u * 4u);
  EXPECT_EQ(hBitmap->rgba[3], 255);
  EXPECT_GT(hBitmap->rgba[0], 200);  // the red top-left quadrant
  DeleteObject(hBitmap);

  // A null out pointer, or a Bitmap made from a null icon, gives InvalidParameter.
  EXPECT_EQ(bitmap.GetHBITMAP(Color(), nullptr), InvalidParameter);
  Bitmap none(static_cast<HICON>(nullptr));
  EXPECT_EQ(none.GetHICON(&hIcon), InvalidParameter);
}

}  // namespace
