/*
 * Turns a media URI into one encoded thumbnail stream for CKVThumbnailIconExtractor.
 * ExtractThumbnailWithSourceImpl checks and clears the out-parameters, builds an SExtractCall on
 * the stack, and runs the helpers in order: flags, media type, output format, then the image,
 * audio or video extractors, then the shell. DeliverResult then either hands out an extractor's
 * stream as it is or decodes, scales and encodes a picture into a new memory stream. The helpers
 * share no state but the SExtractCall passed to them. The two interface methods turn any exception
 * into an HRESULT.
 */
#include "KVThumbnailIconExtractor.h"

#include <algorithm>
#include <new>

#include <boost/make_shared.hpp>

#include "Helper/KVPCMetadataHelper.h"
#include "Helper/MediaTypeInfo.h"
#include "KVThumbnailExtractorASF.h"
#include "KVThumbnailExtractorDirectShow.h"
#include "KVThumbnailExtractorIPL.h"
#include "KVThumbnailExtractorNMD.h"
#include "KVThumbnailExtractorShell.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "Toolkit/KVFoundation/KVFUri.h"
#include "logger/ExitScopeResultLogger.h"
#include "logger/KVCheckedSteps.h"
#include "logger/KVProcessEnvironment.h"
#include "logger/KVProfiledScope.h"
#include "logger/LogOutParameterOnExit.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/ComPtr.h"
#include "platform/gdiplus/GdiPlus.h"

using namespace KVRuntimeLogger;

namespace {

constexpr const wchar_t* kCategory = L"KVThumbnailStore";

// The text the log prints for the low byte of a format word.
std::wstring FormatName(LONG lFormat) {
  // Only the low byte of the word is the format; any other set bits do not change the name
  // printed.
  switch (lFormat & 0xFF) {
    case Format_Any: return L"Format_Any";
    case Format_BMP: return L"Format_BMP";
    case Format_PNG: return L"Format_PNG";
    case Format_JPEG_LQ: return L"Format_JPEG_LQ";
    case Format_JPEG_HQ: return L"Format_JPEG_HQ";
    // An unknown format byte is printed as its number, e.g. "<invalid format 7>".
    default: return Format(L"<invalid format %d>", static_cast<int>(lFormat & 0xFF));
  }
}

// Log arguments cannot take a null BSTR, so null prints as a marker.
const wchar_t* OrNull(BSTR s) { return s ? s : L"<null>"; }

// Prints the size both ways, e.g. -1 gives "0xFFFFFFFF / -1".
std::wstring SizeText(LONG lSize) { return Format(L"0x%08X / %d", static_cast<unsigned>(lSize), lSize); }

// The per-call working state of one extraction.
struct SExtractCall {
  // The BSTR and peSource pointers are stored as given, so both must stay valid while the call
  // object is in use.
  SExtractCall(BSTR uri, LONG size, LONG format, KVTHUMBNAIL_EXTRACT_SOURCE* source, const std::source_location& at)
      : bstrUri(uri), lSize(size), lFormat(format), peSource(source), where(at) {}

  BSTR bstrUri;
  LONG lSize;
  LONG lFormat;
  KVTHUMBNAIL_EXTRACT_SOURCE* peSource;
  // Every record of the call names the method that was called.
  std::source_location where;

  // Filled by ChooseMediaType; the branch chosen by RunOwnExtractors depends on it.
  MetaData::CMediaTypeInfo mediaType;
  bool bPreferExif = false;
  bool bAllowSmaller = false;
  bool bUseShell = false;
  bool bShellOnly = false;
  bool bShellNoIcons = false;
  bool bShellNoThumbnails = false;
  bool bAllowTransparent = false;
  // KVIMAGE_EXPORT_KEEP stays for Format_Any; ChooseOutputFormat replaces it for every other known
  // format byte.
  LONG lExportCode = KVIMAGE_EXPORT_KEEP;
  double dblQuality = 1.0;
  // Stays NotTried when no branch runs. Anything but Succeeded lets the shell be asked when
  // KVTHUMBNAIL_FLAG_USE_SHELL is set.
  KVExtractStatus eStatus = KVExtractStatusNotTried;
  // Cleared when an extractor's own stream may be handed out as delivered. Cover art in the video
  // branch leaves it set, so that stream is re-encoded unless the format is Format_Any.
  bool bReencode = true;
  // The image library and cover-art extractors deliver an encoded stream here. The frame, Windows
  // Media and shell extractors deliver a decoded picture instead.
  CComPtr<IStream> pStream;
  KVPicturePtr picture;

  LONG FormatByte() const { return lFormat & 0xFF; }
  // Built from SysStringLen rather than the first null, so the whole BSTR is kept.
  std::wstring Uri() const { return std::wstring(bstrUri, SysStringLen(bstrUri)); }
};

template <class... Args>
void CallLog(const SExtractCall& call, LONG lSeverity, const wchar_t* pszFormat, Args... args) {
  // FormatAt adds the method recorded in call.where to every line logged through the call.
  Log(lSeverity, kCategory, FormatAt(pszFormat, call.where), args...);
}

void ReadFlags(SExtractCall& call) {
  // Each flag is a bit test on the same word as the format byte; any nonzero result converts to
  // true.
  const LONG f = call.lFormat;
  call.bPreferExif = f & KVTHUMBNAIL_FLAG_PREFER_EXIF;
  call.bAllowSmaller = f & KVTHUMBNAIL_FLAG_ALLOW_SMALLER;
  call.bUseShell = f & KVTHUMBNAIL_FLAG_USE_SHELL;
  call.bShellOnly = f & KVTHUMBNAIL_FLAG_SHELL_ONLY;
  call.bShellNoIcons = f & KVTHUMBNAIL_FLAG_SHELL_NO_ICONS;
  call.bShellNoThumbnails = f & KVTHUMBNAIL_FLAG_SHELL_NO_THUMBNAILS;
  call.bAllowTransparent = f & KVTHUMBNAIL_FLAG_ALLOW_TRANSPARENT;
}

// The media type the caller gave, or the one detected from the URI: a local
// file is read by the metadata library, anything else is asked of the
// data services.
void ChooseMediaType(SExtractCall& call, BSTR bstrMediaType) {
  // A non-empty media type from the caller is used as given, and nothing is detected.
  if (bstrMediaType && SysStringLen(bstrMediaType) > 0) {
    call.mediaType.FromString(bstrMediaType);
  } else {
    KV_PROFILE_SCOPE(L"Extracting MediaType");
    CallLog(call, LogSeverityInfo, L"Creating MediaType from URI");
    std::unique_ptr<CKVFUri> uri(CKVFUri::CreateFromText(call.bstrUri, false));
    // Only a parsed file URL with a non-empty local path goes to the metadata library. A URI that
    // fails to parse goes to the data services.
    if (uri && uri->IsFileUrl() && !uri->get_LocalPath().empty()) {
      std::wstring text;
      MetaData::CreateMediaTypeFromUri(call.bstrUri, text);
      call.mediaType.FromString(text.c_str());
    } else {
      call.mediaType = MetaData::GetObjectMediaType(call.bstrUri);
    }
  }
  CallLog(call, LogSeverityInfo, L"Mediatype: %ls", call.mediaType.ToString().c_str());
}

// Export code and quality for the extractors; transparency only where the
// output format can carry it.
void ChooseOutputFormat(SExtractCall& call) {
  // Format_Any keeps the export code and quality 1.0. Only Format_JPEG_LQ lowers the quality, to
  // 0.8.
  switch (call.FormatByte()) {
    case Format_Any: break;
    case Format_BMP: call.lExportCode = KVIMAGE_EXPORT_BMP; break;
    case Format_PNG: call.lExportCode = KVIMAGE_EXPORT_PNG; break;
    case Format_JPEG_LQ: call.lExportCode = KVIMAGE_EXPORT_JPEG; call.dblQuality = 0.8; break;
    case Format_JPEG_HQ: call.lExportCode = KVIMAGE_EXPORT_JPEG; break;
    default:
      CallLog(call, LogSeverityWarning, L"Invalid output format specified for the thumbnail extractor");
      break;
  }
  // Transparency is turned off only for BMP and the two JPEG formats; PNG and Format_Any keep it.
  if (!call.bAllowTransparent) return;
  if (call.FormatByte() == Format_BMP) {
    CallLog(call, LogSeverityWarning, L"Cannot extract transparent thumbnails in BMP format");
    call.bAllowTransparent = false;
  } else if (call.FormatByte() == Format_JPEG_LQ || call.FormatByte() == Format_JPEG_HQ) {
    CallLog(call, LogSeverityWarning, L"Cannot extract transparent thumbnails in JPEG format");
    call.bAllowTransparent = false;
  }
}

HRESULT RunCoverArt(SExtractCall& call) {
  // The URI is copied into a fresh BSTR; a null m_str means that copy could not be allocated.
  CComBSTR uri(call.Uri());
  if (!uri.m_str) return E_OUTOFMEMORY;
  // On success the encoded picture is left in call.pStream, and peSource is set by the extractor.
  return CKVThumbnailExtractorNMD::ExtractThumbnail(uri, &call.mediaType, call.lSize, call.dblQuality,
                                                    call.bAllowSmaller, call.lExportCode, call.peSource,
                                                    &call.pStream);
}

KVExtractStatus RunVideoFrame(SExtractCall& call) {
  KV_PROFILE_SCOPE(L"ExtractThumbnail with DirectShow");
  CallLog(call, LogSeverityInfo, L"ExtractThumbnail with DirectShow");
  // Delivers a decoded picture into call.picture and returns a status, not an HRESULT.
  return CKVThumbnailExtractorDirectShow().ExtractThumbnail(call.Uri(), call.mediaType, call.lSize, call.peSource,
                                                            call.picture);
}

KVExtractStatus RunWindowsMedia(SExtractCall& call) {
  return CKVThumbnailExtractorASF().ExtractThumbnail(call.Uri(), call.mediaType, call.lSize, call.peSource,
                                                     call.picture);
}

// On success the library's stream is final: bReencode is cleared so DeliverResult hands it out
// without decoding. A failure is returned as the call's result unless the shell succeeds
// afterwards.
HRESULT RunImageBranch(SExtractCall& call) {
  KV_PROFILE_SCOPE(L"ExtractThumbnail with ImageProcessLib");
  CallLog(call, LogSeverityInfo, L"ExtractThumbnail with ImageProcessLib");
  CComBSTR uri(call.Uri());
  if (!uri.m_str) return E_OUTOFMEMORY;
  HRESULT hr = CKVThumbnailExtractorIPL::ExtractThumbnail(
      uri, &call.mediaType, call.lSize, call.lExportCode, call.dblQuality, call.bPreferExif,
      call.bAllowTransparent, call.bAllowSmaller, call.peSource, &call.pStream);
  if (SUCCEEDED(hr)) {
    call.eStatus = KVExtractStatusSucceeded;
    call.bReencode = false;
  }
  return hr;
}

// Cover art first; an MP4 slideshow falls back to a frame, an ASF or MPEG
// audio file to the Windows Media album art.
HRESULT RunAudioBranch(SExtractCall& call) {
  {
    KV_PROFILE_SCOPE(L"ExtractThumbnail with RoRezuVezo");
    CallLog(call, LogSeverityInfo, L"ExtractThumbnail with RoRezuVezo");
    // Cover art that succeeds ends the branch, and its stream is handed out as it is.
    if (SUCCEEDED(RunCoverArt(call))) {
      call.eStatus = KVExtractStatusSucceeded;
      call.bReencode = false;
      return S_OK;
    }
  }
  CallLog(call, LogSeverityInfo, L"Could not get a thumbnail with RoRezuVezo");
  // An MPEG-4 file with a slideshow stream may still carry a picture as a frame.
  if (call.mediaType.GetContainerFormat() == L"CONTAINER.MPEG4" && call.mediaType.HasSlideshowStream()) {
    call.eStatus = RunVideoFrame(call);
    if (call.eStatus == KVExtractStatusSucceeded) return S_OK;
  }
  if (call.mediaType.IsContainerASF() || call.mediaType.IsMpegAudio()) call.eStatus = RunWindowsMedia(call);
  return S_OK;
}

KVExtractStatus CoverArtStatus(SExtractCall& call) {
  // Only the HRESULT is mapped. The stream stays in call.pStream with bReencode set, so it is
  // re-encoded unless the format is Format_Any.
  return SUCCEEDED(RunCoverArt(call)) ? KVExtractStatusSucceeded : KVExtractStatusFailed;
}

// A frame first (cover art first when EXIF-style pictures are preferred), then
// the Windows Media album art, then cover art. The stream is re-encoded.
void RunVideoBranch(SExtractCall& call) {
  if (call.bPreferExif) {
    call.eStatus = CoverArtStatus(call);
    if (call.eStatus == KVExtractStatusSucceeded) return;
  }
  call.eStatus = RunVideoFrame(call);
  if (call.eStatus == KVExtractStatusSucceeded) return;
  // Only an ASF container tries the Windows Media album art after a failed frame.
  if (call.mediaType.IsContainerASF()) call.eStatus = RunWindowsMedia(call);
  if (call.eStatus != KVExtractStatusSucceeded && !call.bPreferExif) call.eStatus = CoverArtStatus(call);
}

HRESULT RunOwnExtractors(SExtractCall& call) {
  // Image is tested before audio and audio before video. A type that is none of the three leaves
  // eStatus NotTried and returns S_OK.
  if (call.mediaType.IsImage()) return RunImageBranch(call);
  if (call.mediaType.IsAudio()) return RunAudioBranch(call);
  if (call.mediaType.IsVideo()) RunVideoBranch(call);
  return S_OK;
}

// A picture from the shell answers the call, even when an own extractor
// failed before it: the shell is asked exactly because they did not deliver.
void RunShell(SExtractCall& call, HRESULT& hr) {
  KV_PROFILE_SCOPE(L"ExtractThumbnail with Shell");
  CallLog(call, LogSeverityInfo, L"ExtractThumbnail with Shell");
  KVPicturePtr shellPicture;
  // Icons and thumbnails are each allowed unless their KVTHUMBNAIL_FLAG_SHELL_NO_* flag is set.
  const KVExtractStatus eShell = CKVThumbnailExtractorShell().ExtractThumbnail(
      call.Uri(), call.mediaType, call.lSize, call.peSource, shellPicture, !call.bShellNoIcons,
      !call.bShellNoThumbnails);
  // A failed shell attempt changes nothing, so an earlier failure HRESULT from the own extractors
  // stays the result.
  if (eShell != KVExtractStatusSucceeded) return;
  call.picture = shellPicture;
  call.eStatus = eShell;
  hr = S_OK;
}

// The MIME type of the final encoder, for a picture the dispatcher encodes.
const wchar_t* EncoderMimeType(SExtractCall& call) {
  switch (call.FormatByte()) {
    case Format_Any: {
      // If GetRawFormat fails, raw stays GUID_NULL, so the picture is encoded as BMP.
      GUID raw = GUID_NULL;
      call.picture->GetRawFormat(&raw);
      // Format_Any gives PNG only when transparency is allowed and the picture was decoded from
      // PNG; every other picture becomes BMP.
      return call.bAllowTransparent && raw == Gdiplus::ImageFormatPNG ? L"image/png" : L"image/bmp";
    }
    case Format_BMP: return L"image/bmp";
    case Format_PNG: return L"image/png";
    case Format_JPEG_LQ:
    case Format_JPEG_HQ: return L"image/jpeg";
    default:
      CallLog(call, LogSeverityWarning, L"Invalid output format specified for the thumbnail extractor");
      return L"image/bmp";
  }
}

// Scales the picture so that its longer side is lSize: a large picture asked
// for as Format_Any takes the cheap thumbnail operation, everything else is
// drawn with the interpolation the quality asks for. The arithmetic is done in
// 64 bits so that large pictures cannot overflow into a wrong size.
void ScalePicture(SExtractCall& call, ULONG ulQuality) {
  const std::uint64_t W = call.picture->GetWidth();
  const std::uint64_t H = call.picture->GetHeight();
  // The max with 1 keeps a zero-sized picture from dividing by zero.
  const std::uint64_t M = std::max<std::uint64_t>(std::max(W, H), 1);
  const std::uint64_t size = static_cast<std::uint64_t>(call.lSize);
  // Example: 1920 x 1080 with lSize 128 gives M = 1920, w = 128 and h = 1080 * 128 / 1920 = 72.
  const auto w = static_cast<UINT>(W * size / M);
  const auto h = static_cast<UINT>(H * size / M);
  // In that example 128 * 128 = 16384 is less than 2073600, so Format_Any takes GetThumbnailImage.
  // A 100 x 50 picture is not larger, so it is drawn up to 128 x 64. A null result from
  // GetThumbnailImage is caught by DeliverResult.
  if (call.FormatByte() == Format_Any && size * size < W * H) {
    call.picture.reset(call.picture->GetThumbnailImage(w, h, nullptr, nullptr));
    return;
  }
  // A picture that already has the target size is kept unchanged.
  if (W == w && H == h) return;
  auto bitmap = boost::make_shared<Gdiplus::Bitmap>(static_cast<INT>(w), static_cast<INT>(h),
                                                    call.picture->GetPixelFormat());
  Gdiplus::Graphics graphics(bitmap.get());
  // Only Format_JPEG_LQ passes a quality below 100 (80), so only it draws with low-quality
  // interpolation.
  graphics.SetInterpolationMode(ulQuality < 100 ? Gdiplus::InterpolationModeLowQuality
                                                : Gdiplus::InterpolationModeHighQuality);
  graphics.DrawImage(call.picture.get(), 0, 0, static_cast<INT>(w), static_cast<INT>(h));
  call.picture = bitmap;
}

// Encodes the picture into a new memory stream positioned at its start. The
// stream reserves room for the raw pixels so that saving need not grow it;
// the reserve is reckoned in 64 bits and capped, as it is only a hint.
HRESULT SavePicture(SExtractCall& call, const CLSID& encoder, ULONG ulQuality, IStream** ppStream) {
  constexpr ULONGLONG kMaxReserve = 64ull << 20;
  // Example: 1000 x 1000 reserves 4,000,100 bytes. 5000 x 5000 would ask for 100,000,100 and is
  // capped at 64 MiB.
  const ULONGLONG cb = std::min<ULONGLONG>(
      ULONGLONG{call.picture->GetWidth()} * call.picture->GetHeight() * 4 + 100, kMaxReserve);
  CComPtr<IStream> stream;
  HRESULT hr = KVFCreateMemoryStream(nullptr, cb, &stream);
  if (FAILED(hr)) return hr;
  // A success code with no stream would otherwise be dereferenced below.
  if (!stream) return E_POINTER;
  Gdiplus::EncoderParameters params{};
  params.Count = 1;
  params.Parameter[0].Guid = Gdiplus::EncoderQuality;
  params.Parameter[0].NumberOfValues = 1;
  params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
  params.Parameter[0].Value = &ulQuality;
  // The quality parameter goes only to the JPEG encoder; other encoders get no parameters.
  const bool bJpeg = call.FormatByte() == Format_JPEG_LQ || call.FormatByte() == Format_JPEG_HQ;
  if (call.picture->Save(stream, &encoder, bJpeg ? &params : nullptr) != Gdiplus::Ok) return E_FAIL;
  LARGE_INTEGER zero{};
  // Saving leaves the position at the end; rewinding lets the caller read from the first byte.
  hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  *ppStream = stream.Detach();
  return S_OK;
}

// Steps after the extractors: hand out a delivered stream as it is, or decode,
// scale and encode what was delivered.
HRESULT DeliverResult(SExtractCall& call, IStream** ppStream) {
  if (call.pStream) {
    // A delivered stream wins over any decoded picture, which is dropped.
    call.picture.reset();
    // An un-re-encoded stream, or any stream under Format_Any, is handed out with an added
    // reference and not decoded.
    if (!call.bReencode || call.FormatByte() == Format_Any) return call.pStream.CopyTo(ppStream);
    if (!GDIPlusHelper::CGDIPlus::IsReady()) {
      CallLog(call, LogSeverityError, L"Cannot initialize GDI+");
      return E_FAIL;
    }
    call.picture = GDIPlusHelper::LoadPictureFromStream(call.pStream, KVVips::DecodeRoute::CoverArt);
    if (!call.picture) {
      CallLog(call, LogSeverityError, L"ERROR: pointer pImage is null");
      return E_POINTER;
    }
  }
  // With neither stream nor picture this returns S_OK and a null stream; the caller turns that
  // into E_FAIL.
  if (!call.picture) return S_OK;
  ULONG ulQuality = call.FormatByte() == Format_JPEG_LQ ? 80 : 100;
  CLSID encoder{};
  // The encoder is chosen before scaling, so the Format_Any PNG test reads the decoded picture's
  // raw format.
  if (FAILED(GDIPlusHelper::CGDIPlus::GetEncoderClsid(EncoderMimeType(call), &encoder))) return E_FAIL;
  // A size of zero or below keeps the picture at its own size.
  if (call.lSize > 0) ScalePicture(call, ulQuality);
  // Scaling may have replaced the picture with a null result from GetThumbnailImage.
  if (!call.picture) return E_FAIL;
  return SavePicture(call, encoder, ulQuality, ppStream);
}

// The text of a source, as the out-parameter logger prints it.
struct SConvertThumbnailExtractSourceToString {
  std::wstring operator()(KVTHUMBNAIL_EXTRACT_SOURCE eSource) const {
    switch (eSource) {
      case KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN: return L"Unknown";
      case KVTHUMBNAIL_EXTRACT_SOURCE_ORIGINAL: return L"Original";
      case KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT: return L"MetaDataDirect";
      case KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_URI: return L"MetaDataUri";
      case KVTHUMBNAIL_EXTRACT_SOURCE_SHELL: return L"Shell";
    }
    // A value outside the enumeration is printed as its number rather than dropped.
    return Format(L"<invalid source %d>", static_cast<int>(eSource));
  }
};

// Rethrows the exception in flight, so it may only be called from inside a catch handler.
// std::bad_alloc maps to E_OUTOFMEMORY and everything else to E_FAIL.
HRESULT ExceptionToHresult() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

HRESULT CKVThumbnailIconExtractor::FinalConstruct() {
  LogProcessEnvironment(kCategory);
  LogLoadedModules(kCategory, true, nullptr);
  // The object is refused when the GDI+ member did not start, so later calls need not check that
  // it did.
  if (m_gdiplus.IsInitialized()) return S_OK;
  Log(LogSeverityError, kCategory, L"Cannot initialize GDI+");
  return E_FAIL;
}

HRESULT CKVThumbnailIconExtractor::ExtractThumbnail(BSTR bstrUri, BSTR bstrMediaType, LONG lSize, LONG lFormat,
                                                    IStream** ppStream) {
  try {
    KV_PROFILE_SCOPE(L"CKVThumbnailIconExtractor::ExtractThumbnail");
    Log(LogSeverityInfo, kCategory, L"ExtractThumbnail ( %ls, %ls, %ls, %ls, ppStream )", OrNull(bstrUri),
        OrNull(bstrMediaType), SizeText(lSize).c_str(), FormatName(lFormat).c_str());
    // The source is only needed by the newer interface; this older entry discards it.
    KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
    IKVThumbnailIconExtractor* self = this;
    // Calling through the interface pointer reaches ExtractThumbnailWithSource, so its clean-up of
    // a half-delivered stream also covers this entry.
    return self->ExtractThumbnailWithSource(bstrUri, bstrMediaType, lSize, lFormat, &eSource, ppStream);
  } catch (...) {
    return ExceptionToHresult();
  }
}

HRESULT CKVThumbnailIconExtractor::ExtractThumbnailWithSource(BSTR bstrUri, BSTR bstrMediaType, LONG lSize,
                                                              LONG lFormat, KVTHUMBNAIL_EXTRACT_SOURCE* peSource,
                                                              IStream** ppStream) {
  try {
    return ExtractThumbnailWithSourceImpl(bstrUri, bstrMediaType, lSize, lFormat, peSource, ppStream,
                                          std::source_location::current());
  } catch (...) {
    // A stream already handed out before the exception is released and the pointer nulled, so the
    // caller never receives one with a failure code.
    if (ppStream && *ppStream) {
      (*ppStream)->Release();
      *ppStream = nullptr;
    }
    return ExceptionToHresult();
  }
}

HRESULT CKVThumbnailIconExtractor::ExtractThumbnailWithSourceImpl(BSTR bstrUri, BSTR bstrMediaType, LONG lSize,
                                                                  LONG lFormat, KVTHUMBNAIL_EXTRACT_SOURCE* peSource,
                                                                  IStream** ppStream,
                                                                  const std::source_location& where) {
  Log(LogSeverityInfo, kCategory, FormatAt(L"ExtractThumbnailWithSource ( %ls, %ls, %ls, %ls, peSource, ppStream )", where),
      OrNull(bstrUri), OrNull(bstrMediaType), SizeText(lSize).c_str(), FormatName(lFormat).c_str());
  KV_PROFILE_SCOPE(L"CKVThumbnailIconExtractor::ExtractThumbnailWithSource");
  HRESULT hr = S_OK;
  ExitScopeResultLogger exitLogger(LogSeverityError, kCategory, hr, nullptr, where);
  LogOutParameterOnExit<KVTHUMBNAIL_EXTRACT_SOURCE, SConvertThumbnailExtractSourceToString> sourceLogger(
      peSource, L"peSource", LogSeverityInfo, kCategory, where);

  // The first failure is the result; later checks only clear their out-parameter.
  if (!bstrUri || SysStringLen(bstrUri) == 0) hr = KV_E_INVALID_URI;
  // Each out-parameter present is cleared even when an earlier check failed, so no caller sees a
  // stale value.
  if (!peSource) {
    if (SUCCEEDED(hr)) {
      Log(LogSeverityError, kCategory, FormatAt(L"ERROR: retval pointer peSource is null", where));
      hr = E_POINTER;
    }
  } else {
    *peSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
  }
  if (!ppStream) {
    if (SUCCEEDED(hr)) {
      Log(LogSeverityError, kCategory, FormatAt(L"ERROR: retval pointer ppStream is null", where));
      hr = E_POINTER;
    }
  } else {
    *ppStream = nullptr;
  }
  if (FAILED(hr)) return hr;
  // Reserved bits are checked only after both out-parameters are cleared.
  if (lFormat & KVTHUMBNAIL_FORMAT_RESERVED_BITS) return hr = E_INVALIDARG;

  SExtractCall call(bstrUri, lSize, lFormat, peSource, where);
  ReadFlags(call);
  ChooseMediaType(call, bstrMediaType);
  ChooseOutputFormat(call);
  // With KVTHUMBNAIL_FLAG_SHELL_ONLY the own extractors are skipped and eStatus stays NotTried.
  if (!call.bShellOnly) hr = RunOwnExtractors(call);
  // The shell runs when asked for and either shell-only was set or no own extractor succeeded; a
  // shell success resets hr to S_OK.
  if (call.bUseShell && (call.bShellOnly || call.eStatus != KVExtractStatusSucceeded)) RunShell(call, hr);
  if (FAILED(hr)) return hr;

  hr = DeliverResult(call, ppStream);
  // Success without a stream becomes E_FAIL. Example: a media type that is neither image, audio
  // nor video, with no shell.
  if (SUCCEEDED(hr) && !*ppStream) hr = E_FAIL;
  return hr;
}
