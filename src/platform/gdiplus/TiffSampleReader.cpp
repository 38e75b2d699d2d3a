/*
 * Reads strip TIFFs whose samples have odd widths or are 16- or 64-bit floats, using libtiff's
 * scanline interface. ReadLayout gathers the first image's tags into SLayout, and Takes,
 * LibvipsMisreads and Read all judge from it. Read validates the layout, then picks float scRGB or
 * 16-bit integer output. ReadScanlines fetches each line into one buffer; CScanline decodes sample
 * i from it, and CPixels puts the sample into its output band, spreading grey floats to RGB and
 * scaling float alpha. The finished values are copied into a libvips image.
 */
#include "platform/gdiplus/TiffSampleReader.h"

#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/gdiplus/TiffMemoryFile.h"

namespace KVVips {
namespace {

int Fail(const char* pszWhy) {
  vips_error("tiffsamples", "%s", pszWhy);
  return -1;
}

// What the first image's tags say about its samples.
struct SLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 1;
  std::uint16_t bits = 1;
  std::uint16_t format = SAMPLEFORMAT_UINT;
  std::uint16_t photometric = 0;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  bool bTiled = false;

  bool IsFloat() const { return format == SAMPLEFORMAT_IEEEFP; }
  // Only RGB counts three colour samples; every other photometric value counts one.
  int ColourSamples() const { return photometric == PHOTOMETRIC_RGB ? 3 : 1; }
  bool HasAlpha() const { return samples == ColourSamples() + 1; }
  // Each pixel as the reader gives it: grey floats are spread to RGB, since
  // floats are scRGB.
  int OutBands() const { return (IsFloat() ? 3 : ColourSamples()) + (HasAlpha() ? 1 : 0); }
};

bool ReadLayout(TIFF* tiff, SLayout& l) {
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height))
    return false;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &l.format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
  // An absent photometric tag is taken as grey.
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l.photometric)) l.photometric = PHOTOMETRIC_MINISBLACK;
  l.bTiled = TIFFIsTiled(tiff) != 0;
  return true;
}

// The sample kinds this reader is for.
bool IsOddSampleKind(const SLayout& l) {
  if (l.IsFloat()) return l.bits == 16 || l.bits == 64;
  if (l.format != SAMPLEFORMAT_UINT) return false;
  // Accepted integers are unsigned, narrower than 16 bits, and not 1, 2, 4 or 8 bits wide, such as
  // 3, 6, 10 or 12 bits. Signed integers and 16 bits or wider are refused.
  return l.bits < 16 && l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8;
}

bool OpenLayout(const void* pData, std::size_t cb, SLayout& l) {
  if (!CTiffMemoryFile::IsTiff(pData, cb)) return false;
  CTiffMemoryFile file(pData, cb);
  const TiffHandle tiff = file.Open();
  return tiff && ReadLayout(tiff.get(), l);
}

float HalfToFloat(std::uint16_t h) {
  const int exponent = (h >> 10) & 0x1F;
  const int mantissa = h & 0x3FF;
  float value = 0;
  // Subnormals are the mantissa times 2^-24. Normals add the hidden bit and remove the bias of 15
  // plus 10 mantissa bits. For example, 0x3C00 has exponent 15, giving 1024 × 2^-10 = 1.0.
  if (exponent == 0) value = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent != 31) value = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
  // Infinities and NaNs have no colour: they become 0.
  return (h & 0x8000) ? -value : value;
}

// Sample i of a scanline: libtiff gives 16- and 64-bit samples in the
// machine's byte order and packs narrower integers from the high bit down.
class CScanline {
 public:
  CScanline(const SLayout& l, const std::vector<std::uint8_t>& bytes) : m_l(l), m_bytes(bytes) {}

  float Float(std::size_t i) const {
    if (m_l.bits == 16) {
      std::uint16_t h = 0;
      std::memcpy(&h, &m_bytes[i * 2], 2);
      return HalfToFloat(h);
    }
    double d = 0;
    std::memcpy(&d, &m_bytes[i * 8], 8);
    // A non-finite double becomes 0, as half-float infinities and NaNs do.
    return std::isfinite(d) ? static_cast<float>(d) : 0.0f;
  }

  // The integer sample scaled to 16 bits.
  std::uint16_t Integer(std::size_t i) const {
    const std::size_t bit = i * m_l.bits;
    std::uint32_t window = 0;
    // Up to three bytes, starting at the sample's first byte, fill bits 23 to 0 of window,
    // stopping at the buffer's end. A sample under 16 bits fits in them at any bit offset.
    for (std::size_t b = 0; b < 3 && bit / 8 + b < m_bytes.size(); ++b) window |= m_bytes[bit / 8 + b] << (16 - 8 * b);
    const std::uint32_t max = (1u << m_l.bits) - 1;
    // Example with 12 bits and i = 1: bit is 12, window holds bytes 1 to 3, and the shift is 24 −
    // 4 − 12 = 8. That keeps the low half of byte 1 and all of byte 2.
    const std::uint32_t value = (window >> (24 - bit % 8 - m_l.bits)) & max;
    // The largest value maps to 65535: for 12 bits, 4095 gives 65535 and 1 gives 16. The product
    // stays under 2^32 because values are below 2^15.
    return static_cast<std::uint16_t>(value * 65535u / max);
  }

 private:
  // These are references, so the layout and the line buffer must outlive the CScanline. Each call
  // reads whatever the buffer holds at that moment.
  const SLayout& m_l;
  const std::vector<std::uint8_t>& m_bytes;
};

// The pixels, band by band as the output has them.
template <class T>
class CPixels {
 public:
  // Holds one zero-initialised value per output band of every pixel. Read checks kMaxPixels before
  // this is built.
  explicit CPixels(const SLayout& l) : m_l(l), m_values(std::size_t{l.width} * l.height * l.OutBands()) {}

  // Sample s (of the file's samples per pixel) of pixel x in row y.
  void Put(std::uint32_t x, std::uint32_t y, int s, T value) {
    const int bands = m_l.OutBands();
    T* pPixel = &m_values[(std::size_t{y} * m_l.width + x) * bands];
    const bool bAlpha = m_l.HasAlpha() && s == m_l.ColourSamples();
    if (bAlpha) {
      pPixel[bands - 1] = value * AlphaScale();
    } else if (bands - (m_l.HasAlpha() ? 1 : 0) > m_l.ColourSamples()) {
      pPixel[0] = pPixel[1] = pPixel[2] = value;
    } else {
      pPixel[s] = value;
    }
  }
  const std::vector<T>& Values() const { return m_values; }

 private:
  // libvips takes the alpha of floating-point pictures to run from 0 to 255,
  // as it does for 8-bit ones; a file's float alpha runs from 0 to 1.
  static T AlphaScale() { return std::is_floating_point_v<T> ? T(255) : T(1); }

  const SLayout& m_l;
  std::vector<T> m_values;
};

template <class T>
T SampleOf(const CScanline& line, std::size_t i);
template <>
float SampleOf<float>(const CScanline& line, std::size_t i) {
  return line.Float(i);
}
template <>
std::uint16_t SampleOf<std::uint16_t>(const CScanline& line, std::size_t i) {
  return line.Integer(i);
}

// Reads every scanline: pixel by pixel, or plane after plane.
template <class T>
bool ReadScanlines(TIFF* tiff, const SLayout& l, CPixels<T>& pixels) {
  const tmsize_t cbLine = TIFFScanlineSize(tiff);
  if (cbLine <= 0) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(cbLine));
  const bool bSeparate = l.planar == PLANARCONFIG_SEPARATE;
  const int planes = bSeparate ? l.samples : 1;
  const int perLine = bSeparate ? 1 : l.samples;
  // Ensures every sample index the loops ask for lies inside the line buffer; Float reads rely on
  // this.
  if (static_cast<std::uint64_t>(l.width) * perLine * l.bits > static_cast<std::uint64_t>(cbLine) * 8) return false;
  const CScanline line(l, bytes);
  // With separate planes, the plane number is the sample index, so each pass fills one band across
  // the whole picture.
  for (int plane = 0; plane < planes; ++plane) {
    for (std::uint32_t y = 0; y < l.height; ++y) {
      if (TIFFReadScanline(tiff, bytes.data(), y, static_cast<uint16_t>(plane)) < 0) return false;
      for (std::uint32_t x = 0; x < l.width; ++x) {
        for (int s = 0; s < perLine; ++s) {
          // Within a line, sample s of pixel x sits at x × perLine + s; perLine is 1 in a separate
          // plane.
          pixels.Put(x, y, bSeparate ? plane : s, SampleOf<T>(line, std::size_t{x} * perLine + s));
        }
      }
    }
  }
  return true;
}

template <class T>
int ReadAs(TIFF* tiff, const SLayout& l, VipsBandFormat format, VipsInterpretation type, ImageRef& out) {
  CPixels<T> pixels(l);
  if (!ReadScanlines(tiff, l, pixels)) return Fail("the TIFF's pixels cannot be read");
  const std::vector<T>& values = pixels.Values();
  *out.Out() = vips_image_new_from_memory_copy(values.data(), values.size() * sizeof(T), static_cast<int>(l.width),
                                               static_cast<int>(l.height), l.OutBands(), format);
  if (!out) return -1;
  out.Get()->Type = type;
  return 0;
}

}  // namespace

bool CTiffSampleReader::LibvipsMisreads(const void* pData, std::size_t cb) {
  SLayout l;
  return OpenLayout(pData, cb, l) && l.IsFloat() && (l.bits == 16 || l.bits == 24);
}

bool CTiffSampleReader::Takes(const void* pData, std::size_t cb) {
  SLayout l;
  return OpenLayout(pData, cb, l) && IsOddSampleKind(l);
}

int CTiffSampleReader::Read(const void* pData, std::size_t cb, ImageRef& out) {
  if (!CTiffMemoryFile::IsTiff(pData, cb)) return Fail("not a TIFF");
  CTiffMemoryFile file(pData, cb);
  const TiffHandle tiff = file.Open();
  SLayout l;
  if (!tiff || !ReadLayout(tiff.get(), l)) return Fail("the TIFF header cannot be read");
  if (!IsOddSampleKind(l)) return Fail("the TIFF's samples are of a kind this reader is not for");
  if (l.bTiled) return Fail("tiled TIFFs of such samples are not supported");
  if (l.photometric != PHOTOMETRIC_RGB && l.photometric != PHOTOMETRIC_MINISBLACK)
    return Fail("only grey and RGB TIFFs of such samples are supported");
  // Allowed: the colour samples plus at most one alpha. An RGB file with 4 samples passes; one
  // with 5 fails.
  if (l.samples != l.ColourSamples() && !l.HasAlpha()) return Fail("unexpected number of samples");
  if (l.width == 0 || l.height == 0) return Fail("the TIFF has no size");
  if (std::uint64_t{l.width} * l.height > kMaxPixels) return Fail("the TIFF is larger than the pixel limit");
  // Floats keep their values as scRGB. Integers, already scaled to 16 bits, become RGB16 or
  // GREY16.
  if (l.IsFloat()) return ReadAs<float>(tiff.get(), l, VIPS_FORMAT_FLOAT, VIPS_INTERPRETATION_scRGB, out);
  const VipsInterpretation type = l.ColourSamples() == 3 ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_GREY16;
  return ReadAs<std::uint16_t>(tiff.get(), l, VIPS_FORMAT_USHORT, type, out);
}

}  // namespace KVVips
