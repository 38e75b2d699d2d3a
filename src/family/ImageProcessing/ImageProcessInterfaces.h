// The image-processing library: its classes, interfaces, operation names,
// flags and result codes, as its clients see them.
//
// A client creates the image factory, opens an image (by URI or from a
// stream) and gets its image manager; it creates operations with the
// operation factory, configures them, adds them to the image's operation
// list, and exports the image, which applies the operations in the order
// added and writes the encoded picture into a stream.
#pragma once

#include "platform/com/Stream.h"
#include "platform/com/Unknown.h"

namespace ImageProcess {

// A size in pixels.
struct SIZE {
  LONG cx;
  LONG cy;
};

// The two creatable classes.
// {3E1C7A40-5B2D-4F61-8C93-2A7D5E6F1B01}
inline constexpr CLSID CLSID_ImageFactory{0x3E1C7A40, 0x5B2D, 0x4F61, {0x8C, 0x93, 0x2A, 0x7D, 0x5E, 0x6F, 0x1B, 0x01}};
// {3E1C7A41-5B2D-4F61-8C93-2A7D5E6F1B01}
inline constexpr CLSID CLSID_ImageOperationFactory{
    0x3E1C7A41, 0x5B2D, 0x4F61, {0x8C, 0x93, 0x2A, 0x7D, 0x5E, 0x6F, 0x1B, 0x01}};

// Operation names are a prefix followed by the operation's GUID in braces
// (upper case, as GuidToString writes it).
inline constexpr const wchar_t* ImageProcess_Operation_Resize = L"Image.Operation.Resize.";
inline constexpr const wchar_t* ImageProcess_Operation_Orientation = L"Image.Operation.Orientation.";
inline constexpr const wchar_t* ImageProcess_Operation_PixelFormat = L"Image.Operation.Pixel.Format.";
// {7A0E3B10-94C2-4D58-B1E6-0F2C8D4A6E31}
inline constexpr GUID GUID_ImageOperation_Resize{
    0x7A0E3B10, 0x94C2, 0x4D58, {0xB1, 0xE6, 0x0F, 0x2C, 0x8D, 0x4A, 0x6E, 0x31}};
// {7A0E3B11-94C2-4D58-B1E6-0F2C8D4A6E31}
inline constexpr GUID GUID_ImageOperation_Orientation{
    0x7A0E3B11, 0x94C2, 0x4D58, {0xB1, 0xE6, 0x0F, 0x2C, 0x8D, 0x4A, 0x6E, 0x31}};
// {7A0E3B12-94C2-4D58-B1E6-0F2C8D4A6E31}
inline constexpr GUID GUID_ImageOperation_PixelFormat{
    0x7A0E3B12, 0x94C2, 0x4D58, {0xB1, 0xE6, 0x0F, 0x2C, 0x8D, 0x4A, 0x6E, 0x31}};

// Open flags. OpenThumbnail opens the image's embedded (EXIF) thumbnail and
// fails without one; with AllowOriginal the full image is opened instead.
inline constexpr LONG ImageProcess_OpenImage_Default = 0x0;
inline constexpr LONG ImageProcess_OpenImage_OpenThumbnail = 0x2;
inline constexpr LONG ImageProcess_OpenImage_OpenThumbnail_AllowOriginal = 0x4;

// Open status bits.
inline constexpr LONG ImageProcess_OpenStatus_Thumbnail = 0x1;  // the embedded thumbnail was opened

// Resize modes. The library fits pictures with its own shrink-on-load and
// resampling whichever is chosen; the mode is checked and kept.
enum ImageProcess_ResizeMode : LONG {
  ImageProcess_ResizeMode_NearestNeighbor = 0,
  ImageProcess_ResizeMode_BiLinear = 1,
  ImageProcess_ResizeMode_FastBiLinear = 2,
  ImageProcess_ResizeMode_BiCubic = 3,
  ImageProcess_ResizeMode_HighQuality = 4,
};

// Pixel formats of the pixel-format operation.
enum ImageProcess_PixelFormat : LONG {
  ImageProcess_PixelFormat_RGB24 = 3,  // 8-bit RGB; alpha flattened onto white
};

// Export codes of ExportTo.
enum ImageProcess_Format : LONG {
  ImageProcess_Format_Keep = 0,  // JPEG and PNG stay what they are; anything else becomes PNG
  ImageProcess_Format_BMP = 1,
  ImageProcess_Format_JPEG = 2,
  ImageProcess_Format_PNG = 5,
};

// The library's own result codes (interface facility).
// The data is empty or no decoder recognises it as a picture.
inline constexpr HRESULT IMAGEPROCESS_E_UNKNOWNFORMAT = static_cast<HRESULT>(0x80040A01u);
// The picture's data is truncated or damaged.
inline constexpr HRESULT IMAGEPROCESS_E_CORRUPTIMAGE = static_cast<HRESULT>(0x80040A02u);
// The picture declares more pixels than the library decodes.
inline constexpr HRESULT IMAGEPROCESS_E_IMAGETOOLARGE = static_cast<HRESULT>(0x80040A03u);
// The embedded thumbnail was asked for alone and the image has none.
inline constexpr HRESULT IMAGEPROCESS_E_NOTHUMBNAIL = static_cast<HRESULT>(0x80040A04u);
// CreateOperation was given a name the library does not know.
inline constexpr HRESULT IMAGEPROCESS_E_UNKNOWNOPERATION = static_cast<HRESULT>(0x80040A05u);

// {5C2F9D00-7E13-4A86-9B4C-3D1E6F8A2C70}
inline constexpr IID IID_IImageOperation{0x5C2F9D00, 0x7E13, 0x4A86, {0x9B, 0x4C, 0x3D, 0x1E, 0x6F, 0x8A, 0x2C, 0x70}};
// {5C2F9D01-7E13-4A86-9B4C-3D1E6F8A2C70}
inline constexpr IID IID_IImageOperationFactory{
    0x5C2F9D01, 0x7E13, 0x4A86, {0x9B, 0x4C, 0x3D, 0x1E, 0x6F, 0x8A, 0x2C, 0x70}};
// {5C2F9D02-7E13-4A86-9B4C-3D1E6F8A2C70}
inline constexpr IID IID_IImageResizeConfiguration{
    0x5C2F9D02, 0x7E13, 0x4A86, {0x9B, 0x4C, 0x3D, 0x1E, 0x6F, 0x8A, 0x2C, 0x70}};
// {5C2F9D03-7E13-4A86-9B4C-3D1E6F8A2C70}
inline constexpr IID IID_IImageOrientationConfiguration{
    0x5C2F9D03, 0x7E13, 0x4A86, {0x9B, 0x4C, 0x3D, 0x1E, 0x6F, 0x8A, 0x2C, 0x70}};
// {5C2F9D04-7E13-4A86-9B4C-3D1E6F8A2C70}
inline constexpr IID IID_IImagePixelFormatConfiguration{
    0x5C2F9D04, 0x7E13, 0x4A86, {0x9B, 0x4C, 0x3D, 0x1E, 0x6F, 0x8A, 0x2C, 0x70}};
// {5C2F9D05-7E13-4A86-9B4C-3D1E6F8A2C70}
inline constexpr IID IID_IImageOperationList{
    0x5C2F9D05, 0x7E13, 0x4A86, {0x9B, 0x4C, 0x3D, 0x1E, 0x6F, 0x8A, 0x2C, 0x70}};
// {5C2F9D06-7E13-4A86-9B4C-3D1E6F8A2C70}
inline constexpr IID IID_IImageJPEGOptions{
    0x5C2F9D06, 0x7E13, 0x4A86, {0x9B, 0x4C, 0x3D, 0x1E, 0x6F, 0x8A, 0x2C, 0x70}};
// {5C2F9D07-7E13-4A86-9B4C-3D1E6F8A2C70}
inline constexpr IID IID_IImageManager{0x5C2F9D07, 0x7E13, 0x4A86, {0x9B, 0x4C, 0x3D, 0x1E, 0x6F, 0x8A, 0x2C, 0x70}};
// {5C2F9D08-7E13-4A86-9B4C-3D1E6F8A2C70}
inline constexpr IID IID_IImageFactory{0x5C2F9D08, 0x7E13, 0x4A86, {0x9B, 0x4C, 0x3D, 0x1E, 0x6F, 0x8A, 0x2C, 0x70}};

// An operation made by the operation factory; configured through the
// configuration interface of its kind.
struct IImageOperation : IUnknown {
  static constexpr const IID& kIID = IID_IImageOperation;
  // The name it was created with.
  virtual HRESULT get_Name(BSTR* pbstrName) = 0;

 protected:
  ~IImageOperation() = default;
};

struct IImageOperationFactory : IUnknown {
  static constexpr const IID& kIID = IID_IImageOperationFactory;
  // IMAGEPROCESS_E_UNKNOWNOPERATION for a name it does not know.
  virtual HRESULT CreateOperation(BSTR bstrName, IImageOperation** ppOperation) = 0;

 protected:
  ~IImageOperationFactory() = default;
};

// Resize: fits the picture into a box. Defaults: no box, keep the aspect
// ratio, crop to the aspect ratio, fast bilinear.
struct IImageResizeConfiguration : IUnknown {
  static constexpr const IID& kIID = IID_IImageResizeConfiguration;
  // Without it the picture is stretched to the box.
  virtual HRESULT put_KeepAspectRatio(VARIANT_BOOL bKeep) = 0;
  // The box; both sides 1 or more (E_INVALIDARG otherwise).
  virtual HRESULT put_Resolution(SIZE size) = 0;
  // With the aspect ratio kept: the result takes the picture's own aspect
  // ratio (no padding). Without it the result is the box, the picture
  // centred on a white (or, with alpha, transparent) background.
  virtual HRESULT put_CropToAspectRatio(VARIANT_BOOL bCrop) = 0;
  virtual HRESULT put_ResizeMode(LONG eMode) = 0;

 protected:
  ~IImageResizeConfiguration() = default;
};

// Orientation: turns the picture upright by its EXIF orientation (an
// embedded thumbnail follows the orientation of its image). The box of a
// resize applies to the upright picture. Pictures are always decoded and
// encoded again, so a lossless turn and a pixel turn give the same result.
struct IImageOrientationConfiguration : IUnknown {
  static constexpr const IID& kIID = IID_IImageOrientationConfiguration;
  virtual HRESULT put_AutoOrientation(VARIANT_BOOL bAuto) = 0;
  virtual HRESULT put_Lossless(VARIANT_BOOL bLossless) = 0;

 protected:
  ~IImageOrientationConfiguration() = default;
};

struct IImagePixelFormatConfiguration : IUnknown {
  static constexpr const IID& kIID = IID_IImagePixelFormatConfiguration;
  // ImageProcess_PixelFormat_RGB24; anything else is E_INVALIDARG.
  virtual HRESULT put_PixelFormat(LONG ePixelFormat) = 0;

 protected:
  ~IImagePixelFormatConfiguration() = default;
};

// The image's operations, applied at export in the order added.
struct IImageOperationList : IUnknown {
  static constexpr const IID& kIID = IID_IImageOperationList;
  // E_INVALIDARG for an operation that this library did not make.
  virtual HRESULT AddOperation(IImageOperation* pOperation) = 0;

 protected:
  ~IImageOperationList() = default;
};

// How a JPEG export is encoded. Defaults: quality 0.9, no EXIF data carried
// over, no lossless preference, no panorama update.
struct IImageJPEGOptions : IUnknown {
  static constexpr const IID& kIID = IID_IImageJPEGOptions;
  // 0.0 to 1.0 (E_INVALIDARG otherwise); the encoder's quality is 100 times it.
  virtual HRESULT put_JPEGQuality(double dblQuality) = 0;
  // Carry the source's metadata (EXIF, XMP, colour profile) into the export.
  virtual HRESULT put_AllowExifDataTransfer(VARIANT_BOOL bAllow) = 0;
  // Kept; a thumbnail is always encoded anew.
  virtual HRESULT put_JPEGPreferLossless(VARIANT_BOOL bPrefer) = 0;
  // Kept; panorama metadata is only written when metadata is carried over.
  virtual HRESULT put_ForceUpdatePanoramaXMP(VARIANT_BOOL bForce) = 0;

 protected:
  ~IImageJPEGOptions() = default;
};

// An opened image. Its operation list and JPEG options are reached through
// QueryInterface.
struct IImageManager : IUnknown {
  static constexpr const IID& kIID = IID_IImageManager;
  // The size of the opened picture as it is shown (EXIF orientation applied).
  virtual HRESULT get_ImageResolution(SIZE* pSize) = 0;
  virtual HRESULT get_HasAlphaChannel(VARIANT_BOOL* pbHasAlpha) = 0;
  // Applies the operations and writes the picture, encoded by the export
  // code, at the stream's position; the stream is left positioned at the
  // start of the picture, so that it can be read straight away.
  virtual HRESULT ExportTo(LONG eFormat, IStream* pStream) = 0;

 protected:
  ~IImageManager() = default;
};

struct IImageFactory : IUnknown {
  static constexpr const IID& kIID = IID_IImageFactory;
  // Opens an image from a URI (a file URI or a local path) or from a stream
  // (read from its current position); exactly one of the two is given.
  // A named file is opened as a photo (raster formats and SVG); a stream
  // carries a picture that came with something else, such as cover art, and
  // opens in a raster format only. PDF and PostScript open from neither.
  // *plStatus receives the open status bits.
  virtual HRESULT OpenImage(BSTR bstrUri, IStream* pStream, LONG lFlags, LONG* plStatus,
                            IImageManager** ppImageManager) = 0;

 protected:
  ~IImageFactory() = default;
};

// Creates an object of one of the library's classes, as the platform's
// object creation would: CLSCTX_INPROC_SERVER must be among the contexts;
// aggregation is not supported.
HRESULT CreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);

template <class T>
HRESULT CreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, T** pp) {
  return CreateInstance(rclsid, pUnkOuter, dwClsContext, T::kIID, reinterpret_cast<void**>(pp));
}

}  // namespace ImageProcess
