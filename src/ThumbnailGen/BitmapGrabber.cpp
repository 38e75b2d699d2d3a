/*
 * Grabs one frame from a media file through a DirectShow graph whose last filter is the AVGrabber.
 * GrabBitmap prepares the graph, puts source, decoder and colour converter in front of the
 * grabber, runs it and sets up seeking. WaitForFrame then blocks the calling thread on three
 * handles while SampleReceived judges each released sample on the streaming thread. A rejected
 * frame advances the seek position and signals the next event, so the caller's thread seeks and
 * calls GrabNext; an accepted or unreadable sample detaches the callback and signals done.
 * Afterwards the graph is stopped and torn down and the judged bitmap, or else the first frame
 * drawn, is returned.
 */
#include "ThumbnailGen/BitmapGrabber.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Helper/DirectShowFilterBlocker.h"
#include "Helper/DirectShowHelperTarnDigital.h"
#include "ThumbnailGen/FrameBars.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "family/TarnFilters/TarnFilterInterfaces.h"
#include "logger/KVCheckedSteps.h"
#include "logger/KVDescriptions.h"
#include "logger/KVProfiledScope.h"
#include "platform/com/ComBSTR.h"

namespace {

using KVRuntimeLogger::Log;
using KVRuntimeLogger::LogSeverityError;
using KVRuntimeLogger::LogSeverityInfo;
using KVRuntimeLogger::LogSeverityWarning;

// Indices into m_hEvents in the order WaitForMultipleObjects reports them; when several are
// signalled the lowest index is reported.
enum { kDoneEvent = 0, kNextEvent = 1, kGraphEvent = 2 };

// Bounds each single wait, not the whole grab: every handled event starts a new 10 s.
constexpr DWORD kWaitTimeoutMs = 10000;
constexpr double kMinColorVariation = 5.0;
// A seekable file is stepped through slices of its length; an unseekable one can only take frames
// as they play, so it gets more attempts.
constexpr ULONG kMaxAttemptsSeekable = 15;
constexpr ULONG kMaxAttemptsUnseekable = 200;
// EC_STREAM_ERROR_STILLPLAYING is tolerated this many times; the 21st ends the wait.
constexpr int kMaxIgnoredStreamErrors = 20;
constexpr DWORD kSeekFlags = AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame;
// EC_ERRORABORT codes of the Windows Media sources that do not end a grab.
constexpr LONG_PTR kIgnoredAbortCodes[] = {static_cast<LONG>(0xC00D080Du), static_cast<LONG>(0xC00D002Fu)};

// The bitmap header of a connection type, its picture aspect and its crop
// rectangle; false for a format other than VIDEOINFOHEADER(2).
bool ReadVideoFormat(const CMediaType& mt, BITMAPINFOHEADER& bih, LONG& lAspectX, LONG& lAspectY, RECT& rcCrop) {
  // VIDEOINFOHEADER carries no aspect or source rectangle, so the pixel size serves for both:
  // 640x480 gives aspect 640:480 and crop {0,0,640,480}.
  if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER) && mt.pbFormat) {
    const auto* pvi = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    bih = pvi->bmiHeader;
    lAspectX = bih.biWidth;
    lAspectY = bih.biHeight;
    rcCrop = RECT{0, 0, bih.biWidth, bih.biHeight};
    return true;
  }
  if (mt.formattype != FORMAT_VideoInfo2 || mt.cbFormat < sizeof(VIDEOINFOHEADER2) || !mt.pbFormat) return false;
  const auto* pvi = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
  bih = pvi->bmiHeader;
  lAspectX = static_cast<LONG>(pvi->dwPictAspectRatioX);
  lAspectY = static_cast<LONG>(pvi->dwPictAspectRatioY);
  const LONG lWidth = std::abs(bih.biWidth);
  const LONG lHeight = std::abs(bih.biHeight);
  const RECT& rc = pvi->rcSource;
  // rcSource is used only when it is non-empty and inside the frame; an all-zero rcSource fails
  // right > left and falls back to the whole frame, e.g. {0,0,720,576} for 720x576.
  const bool bValid = rc.right > rc.left && rc.bottom > rc.top && rc.left >= 0 && rc.top >= 0 && rc.left < lWidth &&
                      rc.right <= lWidth && rc.top < lHeight && rc.bottom <= lHeight;
  rcCrop = bValid ? rc : RECT{0, 0, lWidth, lHeight};
  return true;
}

// Whether the picture inside the frame's black bars (the whole frame when
// it has none) varies enough.
bool PictureHasMinColorVariation(const BITMAPINFOHEADER& bih, const BYTE* pPixels) {
  // The picture rectangle is compared with the full frame; only a smaller one is copied out, so
  // the bars' pixels are left out of the judgement.
  const RECT rcPicture = FrameBars::FindPicture(bih, pPixels);
  const bool bWhole = rcPicture.left == 0 && rcPicture.top == 0 && rcPicture.right == bih.biWidth &&
                      rcPicture.bottom == std::abs(bih.biHeight);
  if (bWhole) return CBitmapGrabber::HasMinColorVariation(kMinColorVariation, bih, pPixels);
  BITMAPINFOHEADER bihPicture{};
  const std::vector<BYTE> picture = FrameBars::CopyPicture(bih, pPixels, rcPicture, bihPicture);
  return CBitmapGrabber::HasMinColorVariation(kMinColorVariation, bihPicture, picture.data());
}

// Opens the URI as a readable stream for the source filter; the result is carried in hr.
HRESULT OpenSourceStream(const std::wstring& strUri, IStream** ppStream) {
  HRESULT hr = S_OK;
  KV_CHECK_CALL(hr, KVFCreateStreamOnUri(strUri.c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, ppStream));
  return hr;
}

}  // namespace

// COM pointers of one grab, released one by one in GrabBitmap before the graph is cleared.
struct CBitmapGrabber::SGraph {
  CComPtr<IGraphBuilder> pGraph;
  CComPtr<CKVDirectShowFilterBlocker> pBlocker;
  CComPtr<IStream> pStream;
  CComPtr<IBaseFilter> pSource;
  CComPtr<IMediaControl> pControl;
  CComPtr<IMediaEventEx> pEvent;
  CComPtr<IMediaSeeking> pSeeking;
};

// Only the two events this object creates are closed; the third slot holds the graph's handle.
CBitmapGrabber::~CBitmapGrabber() {
  if (m_hEvents[kDoneEvent]) CloseHandle(m_hEvents[kDoneEvent]);
  if (m_hEvents[kNextEvent]) CloseHandle(m_hEvents[kNextEvent]);
}

// Answers IUnknown and IAVGrabberCallback with the same pointer and adds no reference, since
// counting does nothing here.
HRESULT CBitmapGrabber::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IAVGrabberCallback && riid != IID_IUnknown) return E_NOINTERFACE;
  *ppv = static_cast<IAVGrabberCallback*>(this);
  return S_OK;
}

bool CBitmapGrabber::HasMinColorVariation(double dMinVariation, const BITMAPINFOHEADER& bih, const BYTE* pPixels) {
  KV_PROFILE_SCOPE();
  // Frames other than 32-bit, and empty frames, count as varied, so they are never rejected.
  if (bih.biBitCount != 32) return true;
  const LONG lHeight = std::abs(bih.biHeight);
  const LONG lWidth = bih.biWidth;
  const LONG nPixels = lWidth * lHeight;
  if (nPixels < 1) return true;
  // The threshold truncates to an integer: 5.0 gives 5.
  const int nThreshold = static_cast<BYTE>(static_cast<int>(dMinVariation));
  const DWORD dwRowWidth = static_cast<DWORD>(std::abs(lWidth));
  float fVariation = 0.0f;
  for (LONG y = 0; y < lHeight; ++y) {
    // Per row, each channel's bytes are put into 64 bins (value >> 2), and the row mean of the bin
    // values is an integer.
    WORD histogram[3][64] = {};
    DWORD dwSum[3] = {};
    // Rows are taken width*4 bytes apart, which suits 32-bit rows.
    const BYTE* pRow = pPixels + static_cast<size_t>(y) * lWidth * 4;
    for (LONG x = 0; x < lWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        const BYTE bin = pRow[x * 4 + c] >> 2;
        ++histogram[c][bin];
        dwSum[c] += bin;
      }
    }
    // Sum over the three channels of |bin - row mean| weighted by the bin's count.
    DWORD dwDeviation = 0;
    for (int c = 0; c < 3; ++c) {
      const DWORD dwMean = dwSum[c] / dwRowWidth;
      for (DWORD bin = 0; bin < 64; ++bin) {
        const DWORD dwDistance = bin > dwMean ? bin - dwMean : dwMean - bin;
        dwDeviation += dwDistance * histogram[c][bin];
      }
    }
    // Scaled back from bins to byte units by 4, divided by all pixels and by 3 channels, and added
    // to a running total. Example: one row of two pixels, 0 and 40 in every channel: bins 0 and
    // 10, mean 5, deviation 10 per channel and 30 in all; 4*30/2/3 = 20, which is at least 5, so
    // the result is true.
    fVariation = static_cast<float>(fVariation + static_cast<double>(static_cast<DWORD>(4 * dwDeviation)) /
                                                     static_cast<double>(static_cast<float>(nPixels)) / 3.0);
    // Returns as soon as the running total reaches the threshold; a uniform frame adds 0 for each
    // row and ends false.
    if (static_cast<int>(fVariation) >= nThreshold) return true;
  }
  return false;
}

bool CBitmapGrabber::DrawFrame(const BITMAPINFOHEADER& bih, BYTE* pPixels, const RECT& rcCrop, BitmapPtr& pTarget) {
  const INT nWidth = rcCrop.right - rcCrop.left;
  const INT nHeight = rcCrop.bottom - rcCrop.top;
  // The target is reused when its size already matches the crop, and replaced otherwise.
  if (!pTarget || pTarget->GetWidth() != static_cast<UINT>(nWidth) || pTarget->GetHeight() != static_cast<UINT>(nHeight))
    pTarget.reset(new Gdiplus::Bitmap(nWidth, nHeight, Gdiplus::PixelFormat32bppRGB));
  // Header and an empty colour table, as a device-independent bitmap.
  BYTE header[sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD)] = {};
  std::memcpy(header, &bih, sizeof bih);
  // The crop's top-left is drawn to 0,0 at the same size, so nothing is scaled.
  Gdiplus::Bitmap frame(reinterpret_cast<const BITMAPINFO*>(header), pPixels);
  Gdiplus::Graphics graphics(pTarget.get());
  return graphics.DrawImage(&frame, Gdiplus::Rect(0, 0, nWidth, nHeight), rcCrop.left, rcCrop.top, nWidth, nHeight,
                            Gdiplus::UnitPixel) == Gdiplus::Ok;
}

HRESULT CBitmapGrabber::SampleReceived(IMediaSample* pSample) {
  KV_PROFILE_SCOPE();
  const LONG cbSample = pSample->GetSize();
  BYTE* pData = nullptr;
  CMediaType mt;
  BITMAPINFOHEADER bih{};
  LONG lAspectX = 1;
  LONG lAspectY = 1;
  RECT rcCrop{};
  const HRESULT hr = pSample->GetPointer(&pData);
  // When the pointer is read but the connection type is missing or not VIDEOINFOHEADER(2), the
  // function returns without signalling either event.
  if (SUCCEEDED(hr) && (FAILED(m_pGrabber->GetConnectedMediaType(&mt)) ||
                        !ReadVideoFormat(mt, bih, lAspectX, lAspectY, rcCrop)))
    return S_OK;  // not a frame of a known format: wait for the next one
  // A sample shorter than its format says is treated as one without pixels.
  const LONGLONG cbFrame = static_cast<LONGLONG>(bih.biWidth) * std::abs(bih.biHeight) * (bih.biBitCount / 8);
  // A 640x480 32-bit format needs 640*480*4 = 1,228,800 bytes. A failed pointer, null data or a
  // shorter sample detaches this object and ends the grab with whatever bitmaps exist.
  if (FAILED(hr) || !pData || cbSample < cbFrame) {
    m_pGrabber->SetCallback(nullptr);
    SetEvent(m_hEvents[kDoneEvent]);
    return S_OK;
  }
  m_lAspectX = lAspectX;
  m_lAspectY = lAspectY;
  // Frames are judged while attempts remain and bAcceptFirst is false. m_nAttempt counts from 0,
  // so with the limit 15 frames 0 to 15 are judged and the one after the sixteenth rejection is
  // taken unjudged.
  if (m_nAttempt <= m_nMaxAttempts && !m_bAcceptFirst) {
    // Only the first judged frame is drawn here; it is the fallback returned when no frame passes.
    if (!m_pFirstBitmap) DrawFrame(bih, pData, rcCrop, m_pFirstBitmap);
    if (!PictureHasMinColorVariation(bih, pData)) {
      // Advances the target by one step; WaitForFrame does the seek and releases the next sample
      // on the caller's thread.
      m_rtSeekPos += m_rtSeekStep;
      SetEvent(m_hEvents[kNextEvent]);
      return S_OK;
    }
  }
  // Accepted: drawn to m_pBitmap, the callback removed and done signalled, which ends
  // WaitForFrame.
  DrawFrame(bih, pData, rcCrop, m_pBitmap);
  m_pGrabber->SetCallback(nullptr);
  SetEvent(m_hEvents[kDoneEvent]);
  return S_OK;
}

void CBitmapGrabber::LogGraph(IGraphBuilder* pGraph) {
  // Dumping is skipped when the thread has no logger.
  if (!KVRuntimeLogger::GetThreadLogger()) return;
  std::wostringstream dump;
  DirectShowHelper::DumpGraph(pGraph, dump);
  Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Graph: %ls", dump.str().c_str());
}

// Steps up to the grabber's insertion: graph manager, blocker, grabber.
HRESULT CBitmapGrabber::PrepareGraph(SGraph& graph) {
  // A null graph, or a grabber that could not be made, becomes E_POINTER, so nothing further is
  // built.
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph.pGraph));
  if (SUCCEEDED(hr) && (!graph.pGraph || !m_pGrabber)) hr = E_POINTER;
  if (FAILED(hr)) return hr;
  hr = DirectShowHelper::CreateFilterBlocker(&graph.pBlocker);
  // The blocker is attached before the grabber or the source is added.
  if (SUCCEEDED(hr)) hr = graph.pBlocker->AttachToGraph(graph.pGraph);
  if (SUCCEEDED(hr)) hr = graph.pGraph->AddFilter(m_pGrabber, L"AV Grabber");
  return hr;
}

HRESULT CBitmapGrabber::AddColorConverter(SGraph& graph, CComPtr<IPin>& pDecodedPin) {
  IGraphBuilder* pGraph = graph.pGraph;
  CComPtr<IBaseFilter> pConverter;
  // The Tarn converter is tried first and limited to RGB32 output, the subtype the grabber pin
  // takes.
  HRESULT hr = DirectShowHelper::AddFilterByCLSID(pGraph, CLSID_TarnColorspaceConverter, L"Tarn Colorspace Converter",
                                                  &pConverter);
  CComPtr<ITarnColorspaceConfig> pConfig;
  if (SUCCEEDED(hr)) hr = DirectShowHelper::ConnectFilter(pGraph, pDecodedPin, pConverter);
  if (SUCCEEDED(hr)) hr = pConverter.QueryInterface(&pConfig);
  if (SUCCEEDED(hr)) hr = pConfig->ClearOutputFormats();
  if (SUCCEEDED(hr)) hr = pConfig->AddOutputFormat(TARN_CSC_OUTPUT_RGB32);
  CComPtr<IPin> pConverterOut;
  if (SUCCEEDED(hr)) hr = DirectShowHelper::GetPin(pConverter, PINDIR_OUTPUT, GUID_NULL, &pConverterOut);
  if (SUCCEEDED(hr)) {
    pDecodedPin = pConverterOut;
    return hr;
  }
  // Any failure in that chain falls back to the system converter. pDecodedPin is replaced only on
  // success, so after two failures it still names the decoder's output.
  KV_PROFILE_SCOPE(L"Adding System Colorspace Converter");
  Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Adding System Colorspace Converter");
  CComPtr<IBaseFilter> pColour;
  hr = DirectShowHelper::AddFilterByCLSID(pGraph, CLSID_Colour, L"MS Colorspace Converter", &pColour);
  if (SUCCEEDED(hr)) hr = DirectShowHelper::ConnectFilter(pGraph, pDecodedPin, pColour);
  if (SUCCEEDED(hr)) hr = DirectShowHelper::GetPin(pColour, PINDIR_OUTPUT, GUID_NULL, &pConverterOut);
  if (SUCCEEDED(hr)) pDecodedPin = pConverterOut;
  return hr;
}

HRESULT CBitmapGrabber::BuildGraph(SGraph& graph, const std::wstring& strUri,
                                   const MetaData::CMediaTypeInfo& mediaType, const std::wstring& strMediaType) {
  KV_PROFILE_SCOPE(L"Building thumbnail extraction graph");
  HRESULT hr = S_OK;
  if (graph.pStream) Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Building source graph for %ls", strUri.c_str());
  {
    KV_PROFILE_SCOPE(L"Adding source graph");
    // The source gets both the stream, which may be null, and the URI.
    hr = DirectShowHelper::AddSourceFilterToGraph(graph.pGraph, graph.pStream, strUri.c_str(), strMediaType.c_str(),
                                                  nullptr, &graph.pSource);
    if (SUCCEEDED(hr) && !graph.pSource) hr = E_POINTER;
  }
  CComPtr<IPin> pGrabberPin;
  CComPtr<IPin> pDecodedPin;
  if (SUCCEEDED(hr)) {
    KV_PROFILE_SCOPE(L"Decode video pin");
    CComPtr<IPin> pSourcePin;
    hr = DirectShowHelper::GetPinByIndex(m_pGrabber, PINDIR_INPUT, 0, &pGrabberPin);
    if (SUCCEEDED(hr)) hr = DirectShowHelper::GetVideoOutputPin(graph.pSource, PINDIR_OUTPUT, &pSourcePin);
    if (SUCCEEDED(hr)) Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Decoding video pin");
    // The decode flags depend on the container: MPEG-4 containers get one set and all others
    // another.
    const LONG eFlags = mediaType.GetContainerFormat() == L"CONTAINER.MPEG4" ? 0x1C : 0x18;
    if (SUCCEEDED(hr)) hr = DirectShowHelper::DecodeVideo(graph.pGraph, eFlags, pSourcePin, nullptr, &pDecodedPin, nullptr);
  }
  if (SUCCEEDED(hr)) {
    KV_PROFILE_SCOPE(L"Adding ZaVozirivude");
    Log(LogSeverityInfo, KV_LOG_CATEGORY,
        L"Direct connection of the decoder to the AV Grabber didn't work. Adding ZaVozirivude");
    LogGraph(graph.pGraph);
    // The converter's result is ignored, so the connection uses whichever pin it left.
    AddColorConverter(graph, pDecodedPin);
    graph.pGraph->ConnectDirect(pDecodedPin, pGrabberPin, nullptr);  // not checked: shows later as a time-out
  }
  // The source is named as the one filter to keep when unconnected filters are removed.
  IBaseFilter* const pKeep[1] = {graph.pSource};
  if (SUCCEEDED(hr)) hr = DirectShowHelper::RemoveUnconnectedFilters(graph.pGraph, 1, pKeep);
  if (FAILED(hr))
    Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Error during graph building: hr=%08x", static_cast<unsigned>(hr));
  else
    LogGraph(graph.pGraph);
  return hr;
}

HRESULT CBitmapGrabber::StartGraph(SGraph& graph) {
  HRESULT hr = S_OK;
  // Without IMediaEventEx the graph is not run, and S_OK is returned.
  if (FAILED(graph.pGraph.QueryInterface(&graph.pEvent)) || !graph.pEvent) return hr;
  for (int i : {kDoneEvent, kNextEvent}) {
    if (m_hEvents[i]) CloseHandle(m_hEvents[i]);
    // Auto-reset events, made anew for each grab so a signal left from an earlier grab cannot end
    // this one.
    m_hEvents[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  OAEVENT hGraphEvent = 0;
  graph.pEvent->GetEventHandle(&hGraphEvent);
  // The graph's own event handle, stored so all three handles can be waited on as one array.
  m_hEvents[kGraphEvent] = reinterpret_cast<HANDLE>(hGraphEvent);
  graph.pGraph.QueryInterface(&graph.pControl);
  KV_CHECK_POINTER(hr, graph.pControl);
  CComPtr<IMediaControl>& control = graph.pControl;
  // Run starts streaming, but the grabber still holds the first sample until GrabNext.
  KV_CHECK_CALL(hr, control->Run());
  return hr;
}

bool CBitmapGrabber::SetUpSeeking(SGraph& graph, HRESULT& hr, REFERENCE_TIME rtStart) {
  // Seeking is set up only when building and starting succeeded; a missing IMediaSeeking makes hr
  // E_POINTER.
  if (SUCCEEDED(hr)) {
    graph.pGraph.QueryInterface(&graph.pSeeking);
    if (!graph.pSeeking) hr = E_POINTER;
  }
  bool bSeekable = false;
  bool bDuration = false;
  if (SUCCEEDED(hr)) {
    DWORD dwCaps = AM_SEEKING_CanSeekAbsolute;
    bSeekable = graph.pSeeking->CheckCapabilities(&dwCaps) == S_OK;
    dwCaps = AM_SEEKING_CanGetDuration;
    if (graph.pSeeking->CheckCapabilities(&dwCaps) == S_OK) {
      // The duration is read in 100 ns media time, the unit of rtStart and of the seek step.
      bDuration = SUCCEEDED(graph.pSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME)) &&
                  SUCCEEDED(graph.pSeeking->GetDuration(&m_rtDuration));
      if (!bDuration)
        Log(LogSeverityWarning, KV_LOG_CATEGORY,
            L"Incostistent information from filter. It claims that getDuration is possible but GetDuration fails.");
    }
  }
  if (!bSeekable) {
    Log(LogSeverityError, KV_LOG_CATEGORY, L"Seeking is not possible");
    // Unseekable: frames are judged as they play, with no seeking and a larger attempt limit.
    m_nMaxAttempts = kMaxAttemptsUnseekable;
  } else if (bDuration) {
    // The part of the file after rtStart is split into 15 steps: a 60 s file (600,000,000 units)
    // from 0 gives 40,000,000 units, or 4 s per step. A seekable file without a duration keeps the
    // current step and attempt limit.
    m_rtSeekStep = (m_rtDuration - rtStart) / 15;
    m_nMaxAttempts = kMaxAttemptsSeekable;
    LONGLONG rtPosition = rtStart;
    // Moves to rtStart before the first sample is released; the stop position is left as it is.
    hr = graph.pSeeking->SetPositions(&rtPosition, kSeekFlags, nullptr, AM_SEEKING_NoPositioning);
  }
  return bSeekable;
}

bool CBitmapGrabber::HandleGraphEvent(SGraph& graph, int& nStillPlayingErrors) {
  LONG lCode = 0;
  LONG_PTR lParam1 = 0;
  LONG_PTR lParam2 = 0;
  // Takes one queued event without waiting; when none is queued the wait goes on.
  if (!graph.pEvent || FAILED(graph.pEvent->GetEvent(&lCode, &lParam1, &lParam2, 0))) return false;
  graph.pEvent->FreeEventParams(lCode, lParam1, lParam2);
  bool bError = false;
  switch (lCode) {
    case EC_STREAM_ERROR_STILLPLAYING:
      // The count lasts for one WaitForFrame call.
      bError = ++nStillPlayingErrors > kMaxIgnoredStreamErrors;
      break;
    case EC_COMPLETE:
    case EC_ERROR_STILLPLAYING:
    case EC_STREAM_ERROR_STOPPED:
      bError = true;
      break;
    case EC_ERRORABORT:
      // An abort with one of the listed codes in lParam1 is ignored.
      bError = lParam1 != kIgnoredAbortCodes[0] && lParam1 != kIgnoredAbortCodes[1];
      break;
    default:
      break;
  }
  if (bError)
    Log(LogSeverityError, KV_LOG_CATEGORY, L"Error code received in event from graph: code %ls, HRESULT: %ls",
        KVRuntimeLogger::DescribeDirectShowEvent(lCode).c_str(),
        KVRuntimeLogger::DescribeHresult(static_cast<HRESULT>(lParam1)).c_str());
  return bError;
}

void CBitmapGrabber::WaitForFrame(SGraph& graph, HRESULT hr, bool bSeekable) {
  int nStillPlayingErrors = 0;
  for (;;) {
    // When several handles are signalled, the lowest index is reported, so done is handled before
    // a pending next or graph event.
    const DWORD dwWait = WaitForMultipleObjects(3, m_hEvents, FALSE, kWaitTimeoutMs);
    if (dwWait == WAIT_OBJECT_0 + kDoneEvent) return;
    if (dwWait == WAIT_OBJECT_0 + kNextEvent) {
      // Counted on the caller's thread; SampleReceived compares this count with the attempt limit.
      ++m_nAttempt;
      if (bSeekable) {
        // Ends once the next seek position reaches the duration, keeping the bitmaps drawn so far.
        if (m_rtDuration <= m_rtSeekPos) {
          Log(LogSeverityError, KV_LOG_CATEGORY, L"Seeking beyond duration of the file");
          return;
        }
        LONGLONG rtPosition = m_rtSeekPos;
        // hr is a local copy: after one failed seek no further seeks are made, but GrabNext still
        // releases the following sample.
        if (SUCCEEDED(hr)) hr = graph.pSeeking->SetPositions(&rtPosition, kSeekFlags, nullptr, AM_SEEKING_NoPositioning);
      }
      m_pGrabber->GrabNext();
      continue;
    }
    if (dwWait == WAIT_OBJECT_0 + kGraphEvent) {
      // The graph's handle stays signalled while events are queued, so each pass takes one event.
      if (HandleGraphEvent(graph, nStillPlayingErrors)) return;
      continue;
    }
    // Reached when no handle is signalled within 10 s, or when the wait fails.
    Log(LogSeverityError, KV_LOG_CATEGORY, L"timeout while trying to grab a thumbnail from video stream");
    return;
  }
}

bool CBitmapGrabber::GrabBitmap(const std::wstring& strUri, const MetaData::CMediaTypeInfo& mediaType,
                                REFERENCE_TIME rtStart, bool bAcceptFirst, BitmapPtr& pBitmap, LONG* plAspectX,
                                LONG* plAspectY) {
  // An empty URI, an empty media type string, or a type with no video, image or slideshow stream
  // fails at once.
  if (strUri.empty()) return false;
  const CComBSTR bstrMediaType(mediaType.ToString());
  if (!bstrMediaType || bstrMediaType.Length() == 0) return false;
  if (!mediaType.IsVideo() && !mediaType.IsImage() && !mediaType.HasSlideshowStream()) return false;
  const std::wstring strMediaType(bstrMediaType, bstrMediaType.Length());

  // Per-grab state is reset; m_rtSeekStep and m_nMaxAttempts keep their values unless SetUpSeeking
  // sets them.
  m_rtSeekPos = 0;
  m_bAcceptFirst = bAcceptFirst;
  m_nAttempt = 0;
  m_rtDuration = 0;
  m_lAspectX = m_lAspectY = 1;
  HRESULT hr = S_OK;
  if (!m_pGrabber) {
    // A failed construction releases the grabber, and PrepareGraph then reports E_POINTER.
    m_pGrabber = new (std::nothrow) AVGrabber(L"AVGrabber", nullptr, &hr);
    if (FAILED(hr)) m_pGrabber.Release();
  }
  m_pBitmap.reset();
  m_pFirstBitmap.reset();

  SGraph graph;
  hr = PrepareGraph(graph);
  if (SUCCEEDED(hr)) {
    CMediaType mtAccepted(&MEDIATYPE_Video);
    mtAccepted.SetSubtype(&MEDIASUBTYPE_RGB32);
    // RGB32 video is accepted, with RGB32 also given as the alternative subtype.
    m_pGrabber->SetAcceptedMediaType(&mtAccepted, &MEDIASUBTYPE_RGB32);
    OpenSourceStream(strUri, &graph.pStream);  // without a stream the source opens the path
    hr = BuildGraph(graph, strUri, mediaType, strMediaType);
    if (SUCCEEDED(hr)) hr = StartGraph(graph);
    // Runs even after a failure: with hr failed it logs that seeking is impossible, raises the
    // attempt limit and returns false.
    const bool bSeekable = SetUpSeeking(graph, hr, rtStart);
    if (m_pGrabber) {
      m_pGrabber->SetCallback(this);
      // The callback is set before the first GrabNext so the first released sample reaches
      // SampleReceived.
      m_pGrabber->GrabNext();
    }
    WaitForFrame(graph, hr, bSeekable);
    // Stopping the graph stops the grabber, whose Stop releases a sample still held before
    // teardown.
    if (graph.pControl) graph.pControl->Stop();
  }

  graph.pSeeking.Release();
  graph.pEvent.Release();
  graph.pControl.Release();
  graph.pSource.Release();
  graph.pStream.Release();
  // The pointers are released before the blocker is detached and the graph cleared.
  if (graph.pBlocker) graph.pBlocker->DetachFromGraph();
  if (graph.pGraph) DirectShowHelper::ClearGraph(graph.pGraph);
  // The graph's handle is dropped, not closed.
  m_hEvents[kGraphEvent] = nullptr;
  // The accepted frame is returned if there is one; otherwise the first judged frame, which may be
  // null.
  pBitmap = m_pBitmap ? m_pBitmap : m_pFirstBitmap;
  if (plAspectX) *plAspectX = m_lAspectX;
  if (plAspectY) *plAspectY = m_lAspectY;
  if (m_pGrabber) m_pGrabber->SetCallback(nullptr);
  // The grabber is released after each grab, so the next grab makes a new one.
  m_pGrabber.Release();
  return static_cast<bool>(pBitmap);
}
