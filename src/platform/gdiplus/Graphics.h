// Gdiplus::Graphics: draws pictures, scaled, into an image. Each draw is
// composed over what the image holds (source-over) and then kept as the
// image's pixels in memory. The drawing itself is the GDI+ module's.
#pragma once

#include "platform/gdiplus/Image.h"

namespace Gdiplus {

class Graphics : public GdiplusBase {
 public:
  // Draws into the image, which must outlive the drawing context.
  explicit Graphics(Image* image);
  static Graphics* FromImage(Image* image);
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // The resampling kernel of later draws: nearest neighbour for
  // InterpolationModeNearestNeighbor; bilinear for LowQuality, Default and
  // Bilinear; bicubic for the bicubic modes; Lanczos-3 for HighQuality.
  Status SetInterpolationMode(InterpolationMode interpolationMode);
  InterpolationMode GetInterpolationMode() const { return m_mode; }

  // The whole picture scaled into the rectangle (x, y, width, height).
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  // The part (srcx, srcy, srcwidth, srcheight) of the picture, in pixels,
  // scaled into destRect.
  Status DrawImage(Image* image, const Rect& destRect, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                   Unit srcUnit);

  Status GetLastStatus();

 private:
  Status Draw(Image* image, const Rect& dest, Rect source);
  Status SetStatus(Status status);

  Image* m_pImage;
  InterpolationMode m_mode = InterpolationModeBilinear;
  Status m_lastResult = Ok;
};

}  // namespace Gdiplus
