// The device-independent bitmap structures of GDI: how a decoded video frame
// describes its pixel rows (a header, an optional colour table, then rows);
// and the colour value GDI+ takes for backgrounds.
#pragma once

#include "platform/com/ComTypes.h"
#include "platform/gdiplus/GdiplusTypes.h"

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;

struct BITMAPINFOHEADER {
  DWORD biSize;           // 40
  LONG biWidth;
  LONG biHeight;          // > 0: rows bottom-up; < 0: rows top-down
  WORD biPlanes;          // 1
  WORD biBitCount;        // 1, 4, 8, 16, 24 or 32
  DWORD biCompression;    // BI_RGB or BI_BITFIELDS
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

// The header followed by the colour table (or, with BI_BITFIELDS, the three
// colour masks), which may be longer than the one entry declared here.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

namespace Gdiplus {

// A colour as one ARGB value: alpha in the top byte, then red, green, blue.
class Color {
 public:
  static constexpr ARGB Black = 0xFF000000;
  static constexpr ARGB White = 0xFFFFFFFF;

  constexpr Color() = default;
  constexpr Color(BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(255, r, g, b)) {}
  constexpr Color(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(a, r, g, b)) {}
  constexpr Color(ARGB argb) : m_argb(argb) {}

  constexpr BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
  constexpr BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
  constexpr BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
  constexpr BYTE GetB() const { return static_cast<BYTE>(m_argb); }
  constexpr ARGB GetValue() const { return m_argb; }

  static constexpr ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) |
           static_cast<ARGB>(b);
  }

 private:
  ARGB m_argb = Black;
};

}  // namespace Gdiplus
