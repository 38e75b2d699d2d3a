// BMP pictures are described from their own header bytes and decoded only
// when rendered: the header agrees with what each reader decodes, and
// opening and thumbnailing a BMP runs its decoder once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "../../fixtures/photos/PhotoTestSupport.h"
#include "family/ImageProcessing/ImageProcessInterfaces.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/gdiplus/BmpCodec.h"
#include "platform/gdiplus/VipsRuntime.h"

using namespace ImageProcess;
using namespace PhotoTest;

namespace {

// A small BMP file: every pixel `fill`, the last one stored `last` (both as
// 16- or 32-bit values, palette indexes, or 0xRRGGBB for 24 bits).
struct SBmp {
  const char* name;
  std::uint32_t headerSize = 40;  // 12 (core), 40, 52, 56, 108, 124
  int width = 5;
  int height = 3;  // negative: rows stored top-down
  int bitCount = 24;
  std::uint32_t compression = BI_RGB;
  std::vector<std::uint32_t> masks = {};  // in the header, or after a 40-byte one
  std::uint32_t fill = 0x0000FF;
  std::uint32_t last = 0x0000FF;
  std::vector<BYTE> rle = {};             // the rows of a run-length file
  std::size_t cut = 0;                    // bytes cut off the end
  std::uint32_t pixelOffset = 0;          // 0: right after the colour table
};

void Put(std::vector<BYTE>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

std::vector<BYTE> Header(const SBmp& b) {
  std::vector<BYTE> h;
  Put(h, b.headerSize, 4);
  if (b.headerSize == 12) {
    Put(h, static_cast<std::uint32_t>(b.width), 2);
    Put(h, static_cast<std::uint32_t>(b.height), 2);
    Put(h, 1, 2);
    Put(h, static_cast<std::uint32_t>(b.bitCount), 2);
    return h;
  }
  Put(h, static_cast<std::uint32_t>(b.width), 4);
  Put(h, static_cast<std::uint32_t>(b.height), 4);
  Put(h, 1, 2);
  Put(h, static_cast<std::uint32_t>(b.bitCount), 2);
  Put(h, b.compression, 4);
  for (std::uint32_t field : {0u, 2835u, 2835u, 0u, 0u}) Put(h, field, 4);  // size, resolution, colours
  if (b.headerSize > 40) {
    for (std::uint32_t mask : b.masks) Put(h, mask, 4);
  }
  h.resize(b.headerSize, 0);
  return h;
}

std::vector<BYTE> Rows(const SBmp& b) {
  if (!b.rle.empty()) return b.rle;
  const int height = std::abs(b.height);
  const std::size_t stride = (static_cast<std::size_t>(b.width) * b.bitCount + 31) / 32 * 4;
  std::vector<BYTE> rows;
  for (int y = 0; y < height; ++y) {
    std::vector<BYTE> row;
    for (int x = 0; x < b.width; ++x) {
      const std::uint32_t value = (y == height - 1 && x == b.width - 1) ? b.last : b.fill;
      if (b.bitCount >= 8) {
        Put(row, value, b.bitCount / 8);
      } else if (x % (8 / b.bitCount) == 0) {
        row.push_back(static_cast<BYTE>(value << (8 - b.bitCount)));
      }
    }
    row.resize(stride, 0);
    rows.insert(rows.end(), row.begin(), row.end());
  }
  return rows;
}

std::vector<BYTE> MakeBmp(const SBmp& b) {
  std::vector<BYTE> extra;
  if (b.headerSize <= 40) {
    for (std::uint32_t mask : b.masks) Put(extra, mask, 4);
  }
  if (b.bitCount <= 8) {
    const int entry = b.headerSize == 12 ? 3 : 4;
    for (int i = 0; i < (1 << b.bitCount); ++i) {
      const int grey = i * 255 / ((1 << b.bitCount) - 1);
      for (int c = 0; c < entry; ++c) extra.push_back(c < 3 ? static_cast<BYTE>(grey) : 0);
    }
  }
  const std::vector<BYTE> header = Header(b), rows = Rows(b);
  const std::uint32_t offset = b.pixelOffset ? b.pixelOffset : static_cast<std::uint32_t>(14 + header.size() + extra.size());
  std::vector<BYTE> file = {'B', 'M'};
  Put(file, static_cast<std::uint32_t>(14 + header.size() + extra.size() + rows.size()), 4);
  Put(file, 0, 4);
  Put(file, offset, 4);
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), extra.begin(), extra.end());
  file.insert(file.end(), rows.begin(), rows.end());
  file.resize(file.size() - b.cut);
  return file;
}

// The file with the sizes of its 40-byte header replaced.
std::vector<BYTE> WithSize(std::vector<BYTE> file, std::uint32_t width, std::uint32_t height) {
  for (int i = 0; i < 4; ++i) {
    file[18 + i] = static_cast<BYTE>(width >> (8 * i));
    file[22 + i] = static_cast<BYTE>(height >> (8 * i));
  }
  return file;
}

const std::uint32_t kArgb[] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
const std::vector<std::uint32_t> kArgbMasks(std::begin(kArgb), std::end(kArgb));
const std::vector<std::uint32_t> kRgbMasks(std::begin(kArgb), std::end(kArgb) - 1);

// Variants that the two readers take, refuse, or give alpha differently.
const SBmp kVariants[] = {
    {.name = "info_24"},
    {.name = "info_24_top_down", .height = -3},
    {.name = "core_24", .headerSize = 12},
    {.name = "core_8", .headerSize = 12, .bitCount = 8, .fill = 3, .last = 200},
    {.name = "core_32", .headerSize = 12, .bitCount = 32, .fill = 0x80FF0000, .last = 0x80FF0000},
    {.name = "info_1", .bitCount = 1, .fill = 1, .last = 0},
    {.name = "info_4", .bitCount = 4, .fill = 9, .last = 2},
    {.name = "info_8", .bitCount = 8, .fill = 40, .last = 41},
    {.name = "info_16", .bitCount = 16, .fill = 0x7C00, .last = 0xFC00},
    {.name = "info_16_fields", .bitCount = 16, .compression = BI_BITFIELDS, .masks = {0xF800, 0x7E0, 0x1F},
     .fill = 0xF800, .last = 0xF800},
    // Alpha in the fourth byte without masks: ImageMagick keeps it where a
    // pixel has one, ours never.
    {.name = "info_32_clear", .bitCount = 32, .fill = 0x00FF0000, .last = 0x00FF0000},
    {.name = "info_32_last_alpha", .bitCount = 32, .fill = 0x00FF0000, .last = 0x01FF0000},
    {.name = "v4_32_plain", .headerSize = 108, .bitCount = 32, .masks = kArgbMasks, .fill = 0x80FF0000,
     .last = 0x80FF0000},
    // An alpha mask: ImageMagick keeps it whatever the values, ours where a
    // value is not zero.
    {.name = "v4_32_alpha", .headerSize = 108, .bitCount = 32, .compression = BI_BITFIELDS, .masks = kArgbMasks,
     .fill = 0x00FF0000, .last = 0x80FF0000},
    {.name = "v4_32_alpha_clear", .headerSize = 108, .bitCount = 32, .compression = BI_BITFIELDS,
     .masks = kArgbMasks, .fill = 0x00FF0000, .last = 0x00FF0000},
    {.name = "v5_32_no_alpha_mask", .headerSize = 124, .bitCount = 32, .compression = BI_BITFIELDS,
     .masks = kRgbMasks, .fill = 0x80FF0000, .last = 0x80FF0000},
    {.name = "v3_56_32_alpha", .headerSize = 56, .bitCount = 32, .compression = BI_BITFIELDS, .masks = kArgbMasks,
     .fill = 0x80FF0000, .last = 0x80FF0000},
    {.name = "v4_16_alpha", .headerSize = 108, .bitCount = 16, .compression = BI_BITFIELDS,
     .masks = {0x7C00, 0x3E0, 0x1F, 0x8000}, .fill = 0x7C00, .last = 0xFC00},
    // Four masks after a 40-byte header: ours reads the alpha one.
    {.name = "info_32_four_masks", .bitCount = 32, .compression = BI_BITFIELDS, .masks = kArgbMasks,
     .fill = 0x80FF0000, .last = 0x80FF0000},
    // ImageMagick only.
    {.name = "v4_24_fields", .headerSize = 108, .bitCount = 24, .compression = BI_BITFIELDS, .masks = kArgbMasks},
    {.name = "rle8", .bitCount = 8, .compression = BI_RLE8, .rle = {5, 7, 0, 0, 5, 7, 0, 0, 5, 7, 0, 1}},
    {.name = "rle4", .bitCount = 4, .compression = BI_RLE4, .rle = {5, 0x12, 0, 0, 5, 0x12, 0, 0, 5, 0x12, 0, 1}},
    // Refused by both.
    {.name = "zero_width", .width = 0},
    {.name = "two_bits", .bitCount = 2},
    {.name = "jpeg_inside", .compression = 4},
    {.name = "rle8_of_24_bits", .compression = BI_RLE8},
    {.name = "fields_of_8_bits", .bitCount = 8, .compression = BI_BITFIELDS, .masks = kRgbMasks},
    {.name = "rows_cut_short", .cut = 1},
    {.name = "header_cut_short", .cut = 48 + 20},  // rows and half the header
    {.name = "offset_past_the_end", .pixelOffset = 4000},
    {.name = "offset_inside_the_header", .pixelOffset = 30},
};

// What a reader made of a file, or that it failed.
struct SOutcome {
  bool bOk = false;
  int width = 0;
  int height = 0;
  bool bAlpha = false;
};

SOutcome Described(const std::vector<BYTE>& bytes, KVBmp::Reader reader) {
  KVBmp::SHeader header;
  const bool bOk = KVBmp::ReadHeader(bytes.data(), bytes.size(), reader, header) == 0;
  vips_error_clear();
  return bOk ? SOutcome{true, header.width, header.height, header.bAlpha} : SOutcome{};
}

// The picture decoded, every pixel of it, so that damage anywhere shows.
SOutcome Decoded(const KVVips::ImageRef& image) {
  KVVips::ImageRef memory;
  if (image) *memory.Out() = vips_image_copy_memory(image.Get());
  vips_error_clear();
  if (!memory) return SOutcome{};
  return SOutcome{true, vips_image_get_width(memory.Get()), vips_image_get_height(memory.Get()),
                  vips_image_hasalpha(memory.Get()) != 0};
}

SOutcome ReadByOwnReader(const std::vector<BYTE>& bytes) {
  KVVips::ImageRef image;
  KVBmp::Read(bytes.data(), bytes.size(), image);
  return Decoded(image);
}

SOutcome ReadByImageMagick(const std::vector<BYTE>& bytes) {
  KVVips::ImageRef image;
  vips_magickload_buffer(const_cast<BYTE*>(bytes.data()), bytes.size(), image.Out(), "fail_on", VIPS_FAIL_ON_ERROR,
                         nullptr);
  return Decoded(image);
}

bool HasImageMagick() {
  return KVVips::Start() && KVVips::LoadModule(KVVips::FormatModule::Magick) &&
         vips_type_find("VipsOperation", "magickload_buffer") != 0;
}

std::string Show(const SOutcome& o) {
  if (!o.bOk) return "fails";
  return std::to_string(o.width) + "x" + std::to_string(o.height) + (o.bAlpha ? " with alpha" : "");
}

// Ours must be described exactly as it decodes, failures included.
TEST(BmpHeaderTest, OwnReaderIsDescribedAsItDecodes) {
  ASSERT_TRUE(KVVips::Start());
  for (const SBmp& variant : kVariants) {
    const std::vector<BYTE> bytes = MakeBmp(variant);
    EXPECT_EQ(Show(Described(bytes, KVBmp::Reader::Own)), Show(ReadByOwnReader(bytes))) << variant.name;
  }
}

// ImageMagick also refuses some files for what only its decoder checks (see
// DamageIsRefusedWhereItCanBeSeen); none of these is one of them.
TEST(BmpHeaderTest, ImageMagickIsDescribedAsItDecodes) {
  if (!HasImageMagick()) GTEST_SKIP() << "libvips has no ImageMagick loader here";
  for (const SBmp& variant : kVariants) {
    const std::vector<BYTE> bytes = MakeBmp(variant);
    EXPECT_EQ(Show(Described(bytes, KVBmp::Reader::ImageMagick)), Show(ReadByImageMagick(bytes))) << variant.name;
  }
}

// A picture past the pixel limit is described by its size alone, whether or
// not its rows are there, so that the caller can refuse it as too large.
TEST(BmpHeaderTest, PastThePixelLimitOnlyTheSizeIsRead) {
  ASSERT_TRUE(KVVips::Start());
  const std::vector<BYTE> huge = WithSize(MakeBmp({.name = "huge"}), 20000, 20480);  // no rows for that
  for (KVBmp::Reader reader : {KVBmp::Reader::Own, KVBmp::Reader::ImageMagick}) {
    EXPECT_EQ(Show(Described(huge, reader)), "20000x20480");
  }
  KVVips::ImageRef image;
  EXPECT_NE(KVBmp::Read(huge.data(), huge.size(), image), 0);
  vips_error_clear();
}

// Counts the ImageMagick loaders that libvips builds: each build reads the
// whole file.
class CMagickLoads {
 public:
  CMagickLoads() {
    g_type_class_unref(g_type_class_ref(VIPS_TYPE_OBJECT));
    m_signal = g_signal_lookup("postbuild", VIPS_TYPE_OBJECT);
    m_hook = g_signal_add_emission_hook(m_signal, 0, &CMagickLoads::OnBuild, this, nullptr);
  }
  ~CMagickLoads() { g_signal_remove_emission_hook(m_signal, m_hook); }
  CMagickLoads(const CMagickLoads&) = delete;
  CMagickLoads& operator=(const CMagickLoads&) = delete;

  int Take() { return std::exchange(m_count, 0); }

 private:
  static gboolean OnBuild(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
    const char* pszNickname = VIPS_OBJECT_GET_CLASS(g_value_get_object(&params[0]))->nickname;
    if (pszNickname && std::string(pszNickname).rfind("magickload", 0) == 0) ++static_cast<CMagickLoads*>(data)->m_count;
    return TRUE;
  }

  guint m_signal = 0;
  gulong m_hook = 0;
  int m_count = 0;
};

CComPtr<IImageManager> OpenStream(const std::vector<BYTE>& bytes, HRESULT* phr = nullptr) {
  CComPtr<IImageFactory> factory;
  EXPECT_EQ(CreateInstance(CLSID_ImageFactory, nullptr, CLSCTX_ALL, &factory), S_OK);
  CComPtr<IImageManager> manager;
  LONG lStatus = 0;
  const HRESULT hr = factory->OpenImage(nullptr, StreamOf(bytes), 0, &lStatus, &manager);
  if (phr) *phr = hr;
  return manager;
}

void AddResize(IImageManager* pManager, SIZE box) {
  CComPtr<IImageOperationFactory> factory;
  ASSERT_EQ(CreateInstance(CLSID_ImageOperationFactory, nullptr, CLSCTX_ALL, &factory), S_OK);
  CComBSTR name(std::wstring(ImageProcess_Operation_Resize) + GuidToString(GUID_ImageOperation_Resize));
  CComPtr<IImageOperation> operation;
  ASSERT_EQ(factory->CreateOperation(name, &operation), S_OK);
  CComPtr<IImageResizeConfiguration> config;
  ASSERT_EQ(operation.QueryInterface(&config), S_OK);
  ASSERT_EQ(config->put_Resolution(box), S_OK);
  CComPtr<IImageOperationList> list;
  ASSERT_EQ(pManager->QueryInterface(IImageOperationList::kIID, reinterpret_cast<void**>(&list)), S_OK);
  ASSERT_EQ(list->AddOperation(operation), S_OK);
}

HRESULT ExportPng(IImageManager* pManager, std::vector<BYTE>& out) {
  CComPtr<IStream> stream = StreamOf({});
  const HRESULT hr = pManager->ExportTo(ImageProcess_Format_PNG, stream);
  out = ReadRest(stream);
  return hr;
}

// Opening reads no pixel; the export, thumbnail or whole picture, decodes
// the file once. The size and alpha come from the header as the decoder
// would have them.
TEST(BmpDecodeTest, OpeningDecodesNothingAndExportDecodesOnce) {
  if (!HasImageMagick()) GTEST_SKIP() << "BMP goes through ImageMagick only where libvips has its loader";
  const struct {
    const char* file;
    bool bResize;
    SIZE size;
    bool bAlpha;
  } cases[] = {
      {"bmp_v3.bmp", true, {320, 240}, false},
      {"bmp_v5.bmp", true, {400, 300}, true},
      {"bmp_v3.bmp", false, {320, 240}, false},
  };
  for (const auto& c : cases) {
    CMagickLoads loads;
    CComPtr<IImageManager> manager = OpenStream(ReadFile(PhotoPath(c.file)));
    ASSERT_NE(manager, nullptr) << c.file;
    EXPECT_EQ(loads.Take(), 0) << c.file;
    SIZE size{};
    VARIANT_BOOL bAlpha = VARIANT_FALSE;
    ASSERT_EQ(manager->get_ImageResolution(&size), S_OK);
    ASSERT_EQ(manager->get_HasAlphaChannel(&bAlpha), S_OK);
    EXPECT_EQ(size.cx, c.size.cx) << c.file;
    EXPECT_EQ(size.cy, c.size.cy) << c.file;
    EXPECT_EQ(bAlpha == VARIANT_TRUE, c.bAlpha) << c.file;
    if (c.bResize) AddResize(manager, SIZE{100, 100});
    std::vector<BYTE> png;
    ASSERT_EQ(ExportPng(manager, png), S_OK) << c.file;
    EXPECT_EQ(loads.Take(), 1) << c.file;
    const SDecoded out = Decode(png);
    EXPECT_EQ(out.width, c.bResize ? 100 : c.size.cx) << c.file;
    EXPECT_EQ(out.bands, c.bAlpha ? 4 : 3) << c.file;
  }
}

// The same pixels give the same thumbnail whether they come as BMP, decoded
// whole and scaled, or as PNG, scaled as libvips loads it.
TEST(BmpDecodeTest, ThumbnailIsTheOneOfTheSamePixelsInPng) {
  std::vector<BYTE> fromBmp, fromPng;
  CComPtr<IImageManager> bmp = OpenStream(ReadFile(PhotoPath("bmp_v3.bmp")));
  CComPtr<IImageManager> png = OpenStream(ReadFile(PhotoPath("quadrants.png")));
  ASSERT_TRUE(bmp && png);
  AddResize(bmp, SIZE{100, 100});
  AddResize(png, SIZE{100, 100});
  ASSERT_EQ(ExportPng(bmp, fromBmp), S_OK);
  ASSERT_EQ(ExportPng(png, fromPng), S_OK);
  const SDecoded a = Decode(fromBmp), b = Decode(fromPng);
  EXPECT_EQ(a.width, 100);
  EXPECT_EQ(a.Quadrants(), "RGBY");
  EXPECT_EQ(a.pixels, b.pixels);
}

// Damage the header shows is refused on opening, as before; damage only the
// decoder finds shows when the picture is exported.
TEST(BmpDecodeTest, DamageIsRefusedWhereItCanBeSeen) {
  std::vector<BYTE> tooManyColours = MakeBmp({.name = "", .bitCount = 8, .fill = 200, .last = 200});
  tooManyColours[14 + 32] = 0x2C;  // 300 colours, more than 8 bits index
  tooManyColours[14 + 33] = 0x01;
  const struct {
    const char* name;
    std::vector<BYTE> bytes;
    HRESULT open;
    HRESULT exported;
  } cases[] = {
      {"rows cut short", MakeBmp({.name = "", .cut = 1}), IMAGEPROCESS_E_CORRUPTIMAGE, S_OK},
      {"no such bit count", MakeBmp({.name = "", .bitCount = 2}), IMAGEPROCESS_E_CORRUPTIMAGE, S_OK},
      {"past the pixel limit", WithSize(MakeBmp({.name = ""}), 1u << 30, 3), IMAGEPROCESS_E_IMAGETOOLARGE, S_OK},
      // Our reader takes the first 256; ImageMagick refuses the count once
      // it decodes.
      {"more colours than indexes", tooManyColours, S_OK, HasImageMagick() ? IMAGEPROCESS_E_CORRUPTIMAGE : S_OK},
  };
  for (const auto& c : cases) {
    HRESULT hr = E_FAIL;
    CComPtr<IImageManager> manager = OpenStream(c.bytes, &hr);
    EXPECT_EQ(hr, c.open) << c.name;
    if (!manager) continue;
    std::vector<BYTE> png;
    EXPECT_EQ(ExportPng(manager, png), c.exported) << c.name;
  }
}

}  // namespace
