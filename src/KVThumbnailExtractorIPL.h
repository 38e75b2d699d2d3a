// CKVThumbnailExtractorIPL: makes the thumbnail of a still image with the
// image-processing library. The library opens the image (by URI or from
// encoded bytes), resizes it into the requested box, turns it upright,
// flattens its alpha unless transparency is allowed, and exports it in the
// requested encoding; the stream handed back is already in its final size
// and format. No state: every operation is static and keeps what it makes
// for the length of the call.
#pragma once

#include "KVThumbnailTypes.h"
#include "platform/com/Stream.h"

namespace MetaData {
class CMediaTypeInfo;
}
namespace ImageProcess {
struct IImageManager;
}

class CKVThumbnailExtractorIPL {
 public:
  // The image named by the URI. *peSource becomes
  // KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT when the embedded thumbnail
  // was used (bPreferExif), else KVTHUMBNAIL_EXTRACT_SOURCE_ORIGINAL, once
  // the image was tried; the media type is only tested for presence.
  static HRESULT ExtractThumbnail(BSTR bstrOriginalUri, const MetaData::CMediaTypeInfo* pMediaType, LONG eThumbSize,
                                  LONG eFormat, double dblQuality, bool bPreferExif,
                                  bool bAllowTransparentThumbnails, bool bAllowSmallerThumbnails,
                                  KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream);

  // The encoded image of nImageDataSize bytes at pImageData (only read).
  static HRESULT ExtractThumbnail(const BYTE* pImageData, LONG nImageDataSize,
                                  const MetaData::CMediaTypeInfo* pMediaType, LONG eThumbSize, LONG eFormat,
                                  double dblQuality, bool bPreferExif, bool bAllowTransparentThumbnails,
                                  bool bAllowSmallerThumbnails, KVTHUMBNAIL_EXTRACT_SOURCE* peSource,
                                  IStream** ppStream);

  // Adds the operations for the size rule and the flags to the opened image
  // and exports it into a new memory stream. bPreferExif is not read.
  //
  // Size rule: with eThumbSize > 0 the box is eThumbSize square, or the
  // image's own size when it fits the box and bAllowSmallerThumbnails is
  // set; with eThumbSize <= 0 the box is 1024 square for an image larger
  // than that in either side, else the image's own size. The image is
  // resized only when the box differs from its size.
  static HRESULT CreateThumbnailStream(LONG eThumbSize, LONG eFormat, double dblQuality, bool bPreferExif,
                                       bool bAllowTransparentThumbnails, bool bAllowSmallerThumbnails,
                                       ImageProcess::IImageManager* pImageManager, IStream** ppStream);

 private:
  // Steps shared by both forms: open the image by URI or from the stream
  // and make its thumbnail; *peSource is set however that goes.
  static HRESULT ExtractWithLibrary(BSTR bstrOriginalUri, IStream* pImageStream, LONG eThumbSize, LONG eFormat,
                                    double dblQuality, bool bPreferExif, bool bAllowTransparentThumbnails,
                                    bool bAllowSmallerThumbnails, KVTHUMBNAIL_EXTRACT_SOURCE* peSource,
                                    IStream** ppStream);

  static HRESULT SetJPEGOptions(ImageProcess::IImageManager* pImageManager, double dblQuality);
};

// A new memory stream holding a copy of the buffer, positioned at its start.
HRESULT CreatePictureStreamFromBuffer(const BYTE* pImageData, LONG nImageDataSize, IStream** ppStream);
