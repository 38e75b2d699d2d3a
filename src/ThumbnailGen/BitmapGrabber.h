// CBitmapGrabber: turns a video into one representative frame. It builds a
// filter graph (source and splitter, decoder, colour converter, and the
// grabber filter AVGrabber at the end), runs it and judges the frames the
// grabber lets through one by one: a nearly uniform frame (a black fade-in,
// a title card in one colour) is rejected and the grab seeks further on, up
// to a fixed number of attempts; when no frame passes, the first rejected
// one is returned. Every wait is bounded by 10 s.
//
// The caller's thread builds, runs and waits; the graph's streaming thread
// judges in SampleReceived. They meet through the done and next events and
// GrabNext.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "Helper/MediaTypeInfo.h"
#include "ThumbnailGen/AVGrabber.h"
#include "ThumbnailGen/IAVGrabberCallback.h"
#include "platform/com/ComPtr.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/system/WaitableEvent.h"

class CBitmapGrabber : public IAVGrabberCallback {
 public:
  using BitmapPtr = boost::shared_ptr<Gdiplus::Bitmap>;

  CBitmapGrabber() = default;
  virtual ~CBitmapGrabber();
  CBitmapGrabber(const CBitmapGrabber&) = delete;
  CBitmapGrabber& operator=(const CBitmapGrabber&) = delete;

  // Not counted: the owner controls the lifetime.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  // Streaming thread: judges or takes the frame.
  HRESULT SampleReceived(IMediaSample* pSample) override;

  // rtStart: position of the first frame (100 ns); bAcceptFirst: take the
  // first frame unjudged. The aspect outs (display shape) may be null.
  // True when pBitmap holds a frame.
  bool GrabBitmap(const std::wstring& strUri, const MetaData::CMediaTypeInfo& mediaType, REFERENCE_TIME rtStart,
                  bool bAcceptFirst, BitmapPtr& pBitmap, LONG* plAspectX, LONG* plAspectY);

  // Whether the colours of a 32-bit frame vary by at least dMinVariation
  // (mean absolute deviation from the row means, 0 to 255); other frames
  // pass unjudged.
  static bool HasMinColorVariation(double dMinVariation, const BITMAPINFOHEADER& bih, const BYTE* pPixels);

 private:
  // The graph of one grab with what the build made.
  struct SGraph;

  HRESULT PrepareGraph(SGraph& graph);
  HRESULT BuildGraph(SGraph& graph, const std::wstring& strUri, const MetaData::CMediaTypeInfo& mediaType,
                     const std::wstring& strMediaType);
  HRESULT AddColorConverter(SGraph& graph, CComPtr<IPin>& pDecodedPin);
  HRESULT StartGraph(SGraph& graph);
  bool SetUpSeeking(SGraph& graph, HRESULT& hr, REFERENCE_TIME rtStart);
  void WaitForFrame(SGraph& graph, HRESULT hr, bool bSeekable);
  // True when the event ends the wait.
  bool HandleGraphEvent(SGraph& graph, int& nStillPlayingErrors);
  void LogGraph(IGraphBuilder* pGraph);
  void FinishGrab();

  // The frame of the sample's crop rectangle as a new bitmap (or into an
  // existing one of that size).
  static bool DrawFrame(const BITMAPINFOHEADER& bih, BYTE* pPixels, const RECT& rcCrop, BitmapPtr& pTarget);

  REFERENCE_TIME m_rtDuration = 0;
  ULONG m_nAttempt = 0;
  REFERENCE_TIME m_rtSeekStep = 50000000;
  REFERENCE_TIME m_rtSeekPos = 0;
  // Waited on as one array: done, next, graph event (owned by the graph).
  HANDLE m_hEvents[3] = {nullptr, nullptr, nullptr};
  BitmapPtr m_pBitmap;
  BitmapPtr m_pFirstBitmap;
  CComPtr<AVGrabber> m_pGrabber;
  BOOL m_bAcceptFirst = FALSE;
  LONG m_lAspectX = 1;
  LONG m_lAspectY = 1;
  ULONG m_nMaxAttempts = 15;
};
