/*
 * Finds the black bars of a 32-bit frame and copies out the picture inside them. CFrameView reads
 * the pixels as packed four-byte pixels in memory order. BarThickness uses CountFrom to scan rows,
 * and then columns, inward from both edges. FindPicture keeps bars on one axis only, and
 * CopyPicture copies the rectangle it returns into a new buffer with a matching header.
 */
#include "ThumbnailGen/FrameBars.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace FrameBars {
namespace {

// No colour channel above this counts as black (encoders leave some noise).
constexpr BYTE kNearBlack = 40;

class CFrameView {
 public:
  CFrameView(const BITMAPINFOHEADER& bih, const BYTE* pPixels)
      : m_lWidth(bih.biWidth), m_lHeight(std::abs(bih.biHeight)), m_pPixels(pPixels) {}

  LONG Width() const { return m_lWidth; }
  LONG Height() const { return m_lHeight; }
  bool IsBlack(LONG x, LONG y) const {
    // Rows are taken as packed at width × 4 bytes. Only the first three bytes of a pixel are
    // tested; the fourth is ignored.
    const BYTE* p = m_pPixels + (static_cast<size_t>(y) * m_lWidth + x) * 4;
    return p[0] <= kNearBlack && p[1] <= kNearBlack && p[2] <= kNearBlack;
  }
  bool IsBlackRow(LONG y) const {
    for (LONG x = 0; x < m_lWidth; ++x)
      if (!IsBlack(x, y)) return false;
    return true;
  }
  bool IsBlackColumn(LONG x) const {
    for (LONG y = 0; y < m_lHeight; ++y)
      if (!IsBlack(x, y)) return false;
    return true;
  }

 private:
  LONG m_lWidth;
  LONG m_lHeight;
  const BYTE* m_pPixels;
};

// How many lines from one side pass the test, up to nLimit.
template <class Test>
LONG CountFrom(LONG nLimit, Test isBlack) {
  LONG n = 0;
  while (n < nLimit && isBlack(n)) ++n;
  return n;
}

// The thickness of bars on both sides of an axis of nSize lines: the
// thinner side, when it is thick enough to be a bar (1/50 of the axis).
template <class Test>
LONG BarThickness(LONG nSize, Test isBlackLine) {
  const LONG nLimit = nSize / 4;
  const LONG nFirst = CountFrom(nLimit, [&](LONG i) { return isBlackLine(i); });
  const LONG nLast = CountFrom(nLimit, [&](LONG i) { return isBlackLine(nSize - 1 - i); });
  const LONG nBar = std::min(nFirst, nLast);
  // For a 1080-row frame with 140 black rows on top and 138 at the bottom, nBar is 138 and is
  // kept, since 138 × 50 = 6900 ≥ 1080. Bars of 20 rows give 0, since 1000 < 1080.
  return nBar * 50 >= nSize && nBar > 0 ? nBar : 0;
}

}  // namespace

RECT FindPicture(const BITMAPINFOHEADER& bih, const BYTE* pPixels) {
  const CFrameView frame(bih, pPixels);
  const RECT rcWhole{0, 0, frame.Width(), frame.Height()};
  if (bih.biBitCount != 32 || frame.Width() < 4 || frame.Height() < 4 || !pPixels) return rcWhole;
  const LONG nRows = BarThickness(frame.Height(), [&](LONG y) { return frame.IsBlackRow(y); });
  const LONG nColumns = BarThickness(frame.Width(), [&](LONG x) { return frame.IsBlackColumn(x); });
  // A frame dark on all four edges, an all-black one among them, keeps the whole frame.
  if (nRows > 0 && nColumns > 0) return rcWhole;
  // Left and top are the bar thicknesses, and right and bottom are exclusive. At most one of the
  // two thicknesses is non-zero.
  return RECT{nColumns, nRows, frame.Width() - nColumns, frame.Height() - nRows};
}

std::vector<BYTE> CopyPicture(const BITMAPINFOHEADER& bih, const BYTE* pPixels, const RECT& rcPicture,
                              BITMAPINFOHEADER& bihPicture) {
  const LONG lWidth = rcPicture.right - rcPicture.left;
  const LONG lHeight = rcPicture.bottom - rcPicture.top;
  bihPicture = bih;
  bihPicture.biWidth = lWidth;
  // The sign of the height is kept, so the copy has the source's row order.
  bihPicture.biHeight = bih.biHeight < 0 ? -lHeight : lHeight;
  bihPicture.biSizeImage = static_cast<DWORD>(lWidth * lHeight * 4);
  std::vector<BYTE> pixels(static_cast<size_t>(lWidth) * lHeight * 4);
  const size_t cbRow = static_cast<size_t>(lWidth) * 4;
  for (LONG y = 0; y < lHeight; ++y) {
    // Source rows are biWidth × 4 bytes apart, and rcPicture must lie inside the frame.
    const BYTE* pSource = pPixels + (static_cast<size_t>(rcPicture.top + y) * bih.biWidth + rcPicture.left) * 4;
    std::memcpy(pixels.data() + y * cbRow, pSource, cbRow);
  }
  return pixels;
}

}  // namespace FrameBars
