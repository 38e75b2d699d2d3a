/*
 * Supplies the shell objects' pictures. Thumbnails come from the desktop thumbnailer. Type icons
 * are found by the MIME icon finder, then decoded and scaled with GDI+ into an HICON or an
 * HBITMAP. Every entry point that makes a picture starts GDI+ first; IconFile only resolves a
 * path. Icon takes an icon file path, as GetIconLocation hands out. IconBitmap takes the item's
 * path and looks up its icon itself, at the requested size.
 */
#include "platform/shell/module/ItemImages.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "Toolkit/KVFoundation/KVFStreams.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/shell/desktop/DesktopThumbnailer.h"
#include "platform/shell/desktop/ThumbnailerRegistry.h"
#include "platform/shell/icons/MimeTypeIconFinder.h"

namespace {

// This module holds its own copy of the GDI+ classes, whose start-up count
// the component's start-ups do not reach: it starts GDI+ once, at its first
// picture, for the life of the process.
bool StartGdiplus() {
  // A static local is initialized once, even with concurrent callers. A failed start is also
  // remembered, and never retried. The token is never passed to a shutdown, so GDI+ stays up.
  static const bool bStarted = [] {
    Gdiplus::ULONG_PTR token = 0;
    const Gdiplus::GdiplusStartupInput input;
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }();
  return bStarted;
}

// Theme files are small; a larger one is not an icon.
constexpr std::streamsize kMaxIconFileBytes = 16 * 1024 * 1024;

bool ReadSmallFile(const std::string& strPath, std::vector<BYTE>& bytes) {
  std::ifstream in(strPath, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Empty files fail too.
  return !bytes.empty() && static_cast<std::streamsize>(bytes.size()) <= kMaxIconFileBytes;
}

// The icon decoded with the photo route's decoders, which render SVG.
std::unique_ptr<Gdiplus::Image> DecodeIcon(const std::string& strIconFile) {
  std::vector<BYTE> bytes;
  if (!ReadSmallFile(strIconFile, bytes)) return nullptr;
  CComPtr<IStream> pStream;
  if (FAILED(KVFCreateMemoryStream(bytes.data(), bytes.size(), &pStream))) return nullptr;
  auto pImage = std::make_unique<Gdiplus::Image>(static_cast<IStream*>(pStream), KVVips::DecodeRoute::Photo);
  // The constructor reports decoder failure through its status, not a null pointer.
  if (pImage->GetLastStatus() != Gdiplus::Ok) return nullptr;
  return pImage;
}

// The icon drawn into a transparent bitmap of its size fitted into uSize.
std::unique_ptr<Gdiplus::Bitmap> FittedIcon(const std::string& strIconFile, UINT uSize) {
  std::unique_ptr<Gdiplus::Image> pIcon = DecodeIcon(strIconFile);
  if (!pIcon || uSize == 0) return nullptr;
  const UINT uWidth = pIcon->GetWidth(), uHeight = pIcon->GetHeight();
  if (!uWidth || !uHeight) return nullptr;
  const UINT uLonger = std::max(uWidth, uHeight);
  // The longer side becomes uSize and the other side keeps the ratio. For example, 48×32 into 256
  // gives 256×170. The minimum of 1 keeps thin icons visible: 1000×1 into 16 would be 16×0, so it
  // becomes 16×1.
  const INT nWidth = static_cast<INT>(std::max<UINT>(1, uWidth * uSize / uLonger));
  const INT nHeight = static_cast<INT>(std::max<UINT>(1, uHeight * uSize / uLonger));
  // A 32-bit ARGB bitmap, so pixels the icon leaves untouched stay transparent.
  auto pBitmap = std::make_unique<Gdiplus::Bitmap>(nWidth, nHeight, Gdiplus::PixelFormat32bppARGB);
  Gdiplus::Graphics graphics(pBitmap.get());
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
  if (graphics.DrawImage(pIcon.get(), 0, 0, nWidth, nHeight) != Gdiplus::Ok) return nullptr;
  return pBitmap;
}

}  // namespace

bool CItemImages::HasThumbnailer(const std::string& strPath) {
  const std::string strType = CDesktopThumbnailer::MimeTypeOf(strPath);
  // A new registry is built on every call.
  return !strType.empty() && CThumbnailerRegistry().Find(strType) != nullptr;
}

HRESULT CItemImages::Thumbnail(const std::string& strPath, UINT uSize, HBITMAP* phbm) {
  if (!StartGdiplus()) return E_FAIL;
  return CDesktopThumbnailer::MakeThumbnail(strPath, uSize, phbm);
}

std::string CItemImages::IconFile(const std::string& strPath, UINT uSize) {
  const std::string strType = CDesktopThumbnailer::MimeTypeOf(strPath);
  // An unknown type falls back to application/octet-stream, which gives the names
  // "application-octet-stream" and then "application-x-generic".
  return CMimeTypeIconFinder::IconFileForMimeType(strType.empty() ? "application/octet-stream" : strType,
                                                  static_cast<int>(uSize));
}

HRESULT CItemImages::Icon(const std::string& strIconFile, UINT uSize, HICON* phicon) {
  if (!phicon) return E_POINTER;
  *phicon = nullptr;
  if (!StartGdiplus()) return E_FAIL;
  std::unique_ptr<Gdiplus::Bitmap> pBitmap = FittedIcon(strIconFile, uSize);
  if (!pBitmap) return E_FAIL;
  // The caller owns the returned icon.
  return pBitmap->GetHICON(phicon) == Gdiplus::Ok ? S_OK : E_FAIL;
}

HRESULT CItemImages::IconBitmap(const std::string& strPath, UINT uSize, HBITMAP* phbm) {
  if (!phbm) return E_POINTER;
  *phbm = nullptr;
  if (!StartGdiplus()) return E_FAIL;
  // Looked up at the requested size, unlike CExtractIcon, which looks up at 256 and scales.
  const std::string strIconFile = IconFile(strPath, uSize);
  if (strIconFile.empty()) return E_FAIL;
  std::unique_ptr<Gdiplus::Bitmap> pBitmap = FittedIcon(strIconFile, uSize);
  if (!pBitmap) return E_FAIL;
  // Transparent pixels are composed over opaque white, because an HBITMAP here carries no alpha.
  return pBitmap->GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), phbm) == Gdiplus::Ok ? S_OK : E_FAIL;
}
