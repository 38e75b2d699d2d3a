/*
 * Graphics holds a target Image, an interpolation mode and a last status. Each DrawImage overload
 * builds a destination and a source rectangle, then Draw passes them, with both native handles and
 * the mode, to the module's DrawImage. Failures are recorded by SetStatus and handed out, then
 * cleared, by GetLastStatus.
 */
#include "platform/gdiplus/Graphics.h"

#include <utility>

namespace Gdiplus {

Graphics::Graphics(Image* image) : m_pImage(image) {
  // A constructor cannot return a status, so a missing or undecoded target is recorded here. Draw
  // then rejects every draw into it.
  if (!image || !image->HasNative()) SetStatus(InvalidParameter);
}

Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }

Status Graphics::SetInterpolationMode(InterpolationMode interpolationMode) {
  // Only the modes from Default through HighQualityBicubic (0 to 7) are accepted.
  // InterpolationModeInvalid is rejected and the earlier mode stays.
  if (interpolationMode < InterpolationModeDefault || interpolationMode > InterpolationModeHighQualityBicubic)
    return SetStatus(InvalidParameter);
  m_mode = interpolationMode;
  return Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  if (!image || !image->HasNative()) return SetStatus(InvalidParameter);
  // The source is the whole picture. For example, a 640 × 480 picture drawn into (0, 0, 160, 120)
  // is scaled to a quarter in each direction.
  const Rect whole(0, 0, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()));
  return SetStatus(Draw(image, Rect(x, y, width, height), whole));
}

Status Graphics::DrawImage(Image* image, const Rect& destRect, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                           Unit srcUnit) {
  // Only pixel units are supported for the source part.
  if (srcUnit != UnitPixel) return SetStatus(NotImplemented);
  return SetStatus(Draw(image, destRect, Rect(srcx, srcy, srcwidth, srcheight)));
}

Status Graphics::Draw(Image* image, const Rect& dest, Rect source) {
  if (!m_pImage || !m_pImage->HasNative() || !image || !image->HasNative()) return InvalidParameter;
  // A native handle exists only after Image::Flat obtained a non-null table, and that table stays
  // cached, so the table is not checked for null here.
  return GdiplusFlat()->DrawImage(m_pImage->Native(), image->Native(), &dest, &source, m_mode);
}

// Hands out the last failing status and resets it to Ok.
Status Graphics::GetLastStatus() { return std::exchange(m_lastResult, Ok); }

Status Graphics::SetStatus(Status status) {
  if (status != Ok) m_lastResult = status;
  return status;
}

}  // namespace Gdiplus
