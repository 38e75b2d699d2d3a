// Fakes that drive a filter of our own the way the graph does: an output pin
// of another filter (the peer of ReceiveConnection) and media samples of
// 32-bit RGB frames, optionally carrying a new media type.
#pragma once

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/dshow/DShow.h"
#include "platform/dshow/MediaType.h"
#include "platform/dshow/base/MediaTypeObject.h"

// A fully specified RGB32 type: VIDEOINFOHEADER2, top-down rows.
inline CMediaType MakeRgb32Type(LONG lWidth, LONG lHeight, DWORD dwAspectX = 0, DWORD dwAspectY = 0,
                                const GUID& subtype = MEDIASUBTYPE_RGB32) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo2);
  auto* pvi = reinterpret_cast<VIDEOINFOHEADER2*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
  pvi->rcSource = RECT{0, 0, lWidth, lHeight};
  pvi->dwPictAspectRatioX = dwAspectX ? dwAspectX : static_cast<DWORD>(lWidth);
  pvi->dwPictAspectRatioY = dwAspectY ? dwAspectY : static_cast<DWORD>(lHeight);
  pvi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  pvi->bmiHeader.biWidth = lWidth;
  pvi->bmiHeader.biHeight = -lHeight;
  pvi->bmiHeader.biPlanes = 1;
  pvi->bmiHeader.biBitCount = 32;
  pvi->bmiHeader.biSizeImage = static_cast<DWORD>(lWidth * lHeight * 4);
  mt.lSampleSize = pvi->bmiHeader.biSizeImage;
  return mt;
}

// Reference counting without deletion: the fakes live on the test's stack.
template <class I>
struct CStackObject : I {
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == I::kIID) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override { return --m_cRef; }
  std::atomic<ULONG> m_cRef{1};
};

// The output pin of an upstream filter.
struct CFakeOutputPin : CStackObject<IPin> {
  HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  HRESULT Disconnect() override { return S_OK; }
  HRESULT ConnectedTo(IPin** pp) override {
    *pp = nullptr;
    return VFW_E_NOT_CONNECTED;
  }
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
  HRESULT QueryPinInfo(PIN_INFO* pInfo) override {
    *pInfo = PIN_INFO{};
    pInfo->dir = PINDIR_OUTPUT;
    return S_OK;
  }
  HRESULT QueryDirection(PIN_DIRECTION* pDir) override {
    *pDir = PINDIR_OUTPUT;
    return S_OK;
  }
  HRESULT QueryId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }
  HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
};

// One frame of 32-bit pixels, all of one colour unless filled otherwise.
struct CFakeSample : CStackObject<IMediaSample> {
  CFakeSample(LONG lWidth, LONG lHeight, DWORD dwColour = 0x00808080)
      : m_pixels(static_cast<size_t>(lWidth * lHeight), dwColour) {}

  HRESULT GetPointer(BYTE** pp) override {
    *pp = reinterpret_cast<BYTE*>(m_pixels.data());
    return S_OK;
  }
  LONG GetSize() override { return static_cast<LONG>(m_pixels.size() * 4); }
  HRESULT GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override {
    *pStart = m_rtStart;
    *pEnd = m_rtStart + 400000;
    return S_OK;
  }
  HRESULT IsSyncPoint() override { return S_OK; }
  HRESULT IsPreroll() override { return S_FALSE; }
  LONG GetActualDataLength() override { return GetSize(); }
  HRESULT GetMediaType(AM_MEDIA_TYPE** ppmt) override {
    *ppmt = m_pNewType ? CreateMediaType(m_pNewType) : nullptr;
    return m_pNewType ? S_OK : S_FALSE;
  }
  HRESULT IsDiscontinuity() override { return S_FALSE; }

  std::vector<DWORD> m_pixels;  // B, G, R, unused per pixel (little-endian 0x00RRGGBB)
  REFERENCE_TIME m_rtStart = 0;
  const AM_MEDIA_TYPE* m_pNewType = nullptr;
};
