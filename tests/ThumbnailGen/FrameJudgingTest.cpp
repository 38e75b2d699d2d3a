// Judging a frame: the colour variation test, the black bars it looks
// inside, and the display shape of the extracted thumbnail.
#include <gtest/gtest.h>

#include <vector>

#include "KVThumbnailExtractorDirectShow.h"
#include "ThumbnailGen/BitmapGrabber.h"
#include "ThumbnailGen/FrameBars.h"

namespace {

struct STestFrame {
  STestFrame(LONG w, LONG h, DWORD dwColour = 0x808080) : lWidth(w), lHeight(h), pixels(static_cast<size_t>(w * h), dwColour) {}
  BITMAPINFOHEADER Header(WORD wBits = 32) const {
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = lWidth;
    bih.biHeight = -lHeight;
    bih.biBitCount = wBits;
    return bih;
  }
  void Fill(LONG x0, LONG y0, LONG x1, LONG y1, DWORD dwColour) {
    for (LONG y = y0; y < y1; ++y)
      for (LONG x = x0; x < x1; ++x) pixels[static_cast<size_t>(y * lWidth + x)] = dwColour;
  }
  const BYTE* Bytes() const { return reinterpret_cast<const BYTE*>(pixels.data()); }
  LONG lWidth, lHeight;
  std::vector<DWORD> pixels;
};

TEST(HasMinColorVariation, Cases) {
  STestFrame flat(64, 48);
  STestFrame halves(64, 48, 0x000000);
  halves.Fill(32, 0, 64, 48, 0xFFFFFF);  // each row: black then white
  STestFrame faint(64, 48, 0x808080);
  for (LONG x = 0; x < 64; x += 2) faint.Fill(x, 0, x + 1, 48, 0x848484);  // one bin apart: S = 2
  BITMAPINFOHEADER empty = flat.Header();
  empty.biWidth = 0;
  struct SCase {
    const char* name;
    BITMAPINFOHEADER bih;
    const BYTE* pPixels;
    double dMin;
    bool bExpected;
  } const cases[] = {
      {"all pixels equal", flat.Header(), flat.Bytes(), 5.0, false},
      {"two flat halves per row", halves.Header(), halves.Bytes(), 5.0, true},
      {"faint stripes below the threshold", faint.Header(), faint.Bytes(), 5.0, false},
      {"faint stripes, threshold 1", faint.Header(), faint.Bytes(), 1.0, true},
      {"24-bit frames are not judged", flat.Header(24), flat.Bytes(), 5.0, true},
      {"no pixels", empty, flat.Bytes(), 5.0, true},
  };
  for (const SCase& c : cases) EXPECT_EQ(CBitmapGrabber::HasMinColorVariation(c.dMin, c.bih, c.pPixels), c.bExpected) << c.name;
}

TEST(FrameBars, FindsBarsOnOneAxisOnly) {
  STestFrame letterbox(80, 60, 0);
  letterbox.Fill(0, 8, 80, 52, 0x3366CC);
  STestFrame pillarbox(80, 60, 0);
  pillarbox.Fill(10, 0, 70, 60, 0x3366CC);
  STestFrame uneven(80, 60, 0);  // a thinner top bar: the thinner side counts
  uneven.Fill(0, 4, 80, 52, 0x3366CC);
  STestFrame dot(80, 60, 0);  // black all round a small object: no bars
  dot.Fill(30, 20, 50, 40, 0xFFFFFF);
  STestFrame mostlyBlack(80, 60, 0);  // bars never take more than a quarter a side
  mostlyBlack.Fill(0, 28, 80, 32, 0xFFFFFF);
  const STestFrame plain(80, 60);
  struct SCase {
    const char* name;
    const STestFrame* pFrame;
    RECT rcExpected;
  } const cases[] = {
      {"letterbox", &letterbox, {0, 8, 80, 52}},   {"pillarbox", &pillarbox, {10, 0, 70, 60}},
      {"uneven bars", &uneven, {0, 4, 80, 56}},    {"object on black", &dot, {0, 0, 80, 60}},
      {"thin strip", &mostlyBlack, {0, 15, 80, 45}}, {"no bars", &plain, {0, 0, 80, 60}},
  };
  for (const SCase& c : cases) {
    const RECT rc = FrameBars::FindPicture(c.pFrame->Header(), c.pFrame->Bytes());
    EXPECT_EQ(std::vector<LONG>({rc.left, rc.top, rc.right, rc.bottom}),
              std::vector<LONG>({c.rcExpected.left, c.rcExpected.top, c.rcExpected.right, c.rcExpected.bottom}))
        << c.name;
  }
}

// A flat picture between pillarbox bars passes on the whole frame (each row
// runs from bar to picture) but not on the picture; a faintly varied picture
// between letterbox bars is diluted by the flat bar rows on the whole frame
// but passes on its own.
TEST(FrameBars, PictureInsideBarsIsJudgedOnItsOwn) {
  STestFrame flatInBars(80, 60, 0);
  flatInBars.Fill(10, 0, 70, 60, 0x808080);
  STestFrame faintInBars(80, 60, 0);
  for (LONG x = 0; x < 80; x += 2) {
    faintInBars.Fill(x, 8, x + 1, 52, 0x707070);
    faintInBars.Fill(x + 1, 8, x + 2, 52, 0x7C7C7C);  // three bins apart: S = 6 inside
  }
  auto judgeInside = [](const STestFrame& f) {
    const BITMAPINFOHEADER bih = f.Header();
    BITMAPINFOHEADER bihPicture{};
    const std::vector<BYTE> picture =
        FrameBars::CopyPicture(bih, f.Bytes(), FrameBars::FindPicture(bih, f.Bytes()), bihPicture);
    return CBitmapGrabber::HasMinColorVariation(5.0, bihPicture, picture.data());
  };
  EXPECT_TRUE(CBitmapGrabber::HasMinColorVariation(5.0, flatInBars.Header(), flatInBars.Bytes()));
  EXPECT_FALSE(judgeInside(flatInBars));
  EXPECT_FALSE(CBitmapGrabber::HasMinColorVariation(5.0, faintInBars.Header(), faintInBars.Bytes()));
  EXPECT_TRUE(judgeInside(faintInBars));
}

TEST(ThumbnailSize, DisplayShape) {
  struct SCase {
    const char* name;
    LONG w, h, size, ax, ay;
    bool bScaled;
    LONG lWidth, lHeight;
  } const cases[] = {
      {"anamorphic PAL, 16:9, own size", 720, 576, 0, 16, 9, true, 720, 405},
      {"square aspect, size 160", 640, 480, 160, 1, 1, true, 160, 160},
      {"frame of its display shape kept", 640, 480, 0, 640, 480, false, 640, 480},
      {"VIDEOINFOHEADER aspect is the frame", 320, 240, 0, 320, 240, false, 320, 240},
      {"size asked: scaled even in shape", 640, 480, 320, 4, 3, true, 320, 240},
      {"no aspect, own size: the frame", 640, 480, 0, 0, 0, false, 640, 480},
      {"no aspect, size asked", 640, 480, 160, 0, 0, true, 0, 0},
      {"negative size, wrong shape", 640, 480, -1, 16, 9, true, -1, 0},
  };
  for (const SCase& c : cases) {
    LONG lWidth = -7, lHeight = -7;
    EXPECT_EQ(CKVThumbnailExtractorDirectShow::ThumbnailSize(c.w, c.h, c.size, c.ax, c.ay, lWidth, lHeight), c.bScaled)
        << c.name;
    EXPECT_EQ(lWidth, c.lWidth) << c.name;
    EXPECT_EQ(lHeight, c.lHeight) << c.name;
  }
}

}  // namespace
