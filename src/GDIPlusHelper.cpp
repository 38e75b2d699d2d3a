/*
 * Owns one GDI+ start-up per object, searches the installed encoders for an exact MIME type, and
 * wraps a stream decode in the picture holder.
 */
#include "GDIPlusHelper.h"

#include <cstdlib>
#include <cwchar>
#include <memory>

namespace GDIPlusHelper {

CGDIPlus::CGDIPlus() {
  Gdiplus::GdiplusStartupInput input;
  // m_bStarted is set only when start-up returns Ok, so the destructor never shuts down with a
  // token that start-up did not fill.
  m_bStarted = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
}

CGDIPlus::~CGDIPlus() {
  if (m_bStarted) Gdiplus::GdiplusShutdown(m_token);
}

bool CGDIPlus::IsReady() { return Gdiplus::GdiplusFlat() != nullptr; }

int CGDIPlus::GetEncoderIndex(const wchar_t* mimeType, CLSID* clsid) {
  if (!mimeType || !clsid) return -1;
  UINT count = 0;
  UINT cb = 0;
  // The first call gives the encoder count and the byte size of one buffer that holds the codec
  // array together with the strings it points into.
  Gdiplus::GetImageEncodersSize(&count, &cb);
  if (cb == 0) return -1;
  std::unique_ptr<void, decltype(&std::free)> buffer(std::malloc(cb), &std::free);
  if (!buffer) return -1;
  auto* codecs = static_cast<Gdiplus::ImageCodecInfo*>(buffer.get());
  if (Gdiplus::GetImageEncoders(count, cb, codecs) != Gdiplus::Ok) return -1;
  // The first match wins, and entries without a MIME type are skipped.
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, mimeType) == 0) {
      *clsid = codecs[i].Clsid;
      return static_cast<int>(i);
    }
  }
  return -1;
}

HRESULT CGDIPlus::GetEncoderClsid(const wchar_t* mimeType, CLSID* clsid) {
  return GetEncoderIndex(mimeType, clsid) >= 0 ? S_OK : E_FAIL;
}

PicturePtr LoadPictureFromStream(IStream* pStream, KVVips::DecodeRoute route) {
  // GDI+'s allocator gives null rather than throwing.
  Gdiplus::Image* pImage = new Gdiplus::Image(pStream, route);
  if (!pImage) return PicturePtr();
  return PicturePtr(pImage);
}

}  // namespace GDIPlusHelper
