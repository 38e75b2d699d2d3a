// GDI+ for the component: the start-up object that every user of GDI+ owns
// for its life, the encoder look-up by MIME type, and loading a picture from
// a stream into the picture holder.
#pragma once

#include "KVPicture.h"
#include "platform/com/Stream.h"
#include "platform/gdiplus/DecoderPolicy.h"
#include "platform/gdiplus/GdiPlus.h"

namespace GDIPlusHelper {

// A shared owner of one GDI+ image; may be empty.
using PicturePtr = KVPicturePtr;

// Starts GDI+ when constructed and shuts it down when destroyed. Several may
// live side by side: GDI+ counts its start-ups itself. Every picture must be
// released before the owner's start-up object goes.
class CGDIPlus {
 public:
  CGDIPlus();
  virtual ~CGDIPlus();
  CGDIPlus(const CGDIPlus&) = delete;
  CGDIPlus& operator=(const CGDIPlus&) = delete;

  // Whether GDI+ started for this object. Starting only counts: the imaging
  // library opens at the first picture, see IsReady.
  bool IsInitialized() const { return m_bStarted; }

  // Whether GDI+ can make pictures: opens its module (and starts libvips) on
  // the first call. A failure is not remembered; the next call tries again.
  static bool IsReady();

  // The class id of the encoder whose MIME type is exactly mimeType
  // (case-sensitive, whole string): S_OK, or E_FAIL when there is none.
  static HRESULT GetEncoderClsid(const wchar_t* mimeType, CLSID* clsid);
  // The same search, giving the encoder's index in the encoder list with the
  // class id filled in, or -1.
  static int GetEncoderIndex(const wchar_t* mimeType, CLSID* clsid);

 private:
  Gdiplus::ULONG_PTR m_token = 0;
  bool m_bStarted = false;
};

// An image decoded from the stream's current position with the decoders of
// the route. A stream that holds no picture, or one that no decoder of the route
// may read, still gives an image object (its width and height read 0 and a
// save of it fails); the holder is empty only when no object could be
// allocated.
PicturePtr LoadPictureFromStream(IStream* pStream, KVVips::DecodeRoute route = KVVips::DecodeRoute::CoverArt);

}  // namespace GDIPlusHelper
