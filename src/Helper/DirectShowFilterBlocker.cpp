#include "Helper/DirectShowFilterBlocker.h"

#include <string>

#include "logger/KVCheckedSteps.h"
#include "platform/dshow/ElementClassId.h"

#undef KV_LOG_CATEGORY
#define KV_LOG_CATEGORY L"KVPCHelper"

namespace {

using KVRuntimeLogger::Log;
using KVRuntimeLogger::LogSeverityWarning;

// The video decoders of GStreamer 1.22 that need a GPU, a hardware codec
// device or a display connection: they cannot work in a thumbnailer that
// runs without one, and some hang or crash trying.
constexpr const char* kBlockedFactories[] = {
    // gstreamer-vaapi
    "vaapih264dec", "vaapih265dec", "vaapimpeg2dec", "vaapivc1dec", "vaapivp8dec", "vaapivp9dec", "vaapiav1dec",
    "vaapijpegdec", "vaapidecodebin",
    // va (plugins-bad)
    "vah264dec", "vah265dec", "vampeg2dec", "vavp8dec", "vavp9dec", "vaav1dec", "vajpegdec",
    // nvcodec
    "nvh264dec", "nvh265dec", "nvh264sldec", "nvh265sldec", "nvvp8dec", "nvvp9dec", "nvvp8sldec", "nvvp9sldec",
    "nvav1dec", "nvav1sldec", "nvjpegdec", "nvmpegvideodec", "nvmpeg2videodec", "nvmpeg4videodec",
    // v4l2 (stateful) and v4l2codecs (stateless)
    "v4l2h263dec", "v4l2h264dec", "v4l2h265dec", "v4l2mpeg2dec", "v4l2mpeg4dec", "v4l2vc1dec", "v4l2vp8dec",
    "v4l2vp9dec", "v4l2jpegdec", "v4l2slh264dec", "v4l2slh265dec", "v4l2slmpeg2dec", "v4l2slvp8dec", "v4l2slvp9dec",
    "v4l2slav1dec",
    // Intel Media SDK and Quick Sync
    "msdkh264dec", "msdkh265dec", "msdkmpeg2dec", "msdkvc1dec", "msdkvp8dec", "msdkvp9dec", "msdkav1dec",
    "msdkmjpegdec", "qsvh264dec", "qsvh265dec", "qsvvp9dec", "qsvjpegdec", "qsvav1dec", "qsvvp8dec",
    "qsvmpeg2dec",
    // Vulkan video
    "vulkanh264dec", "vulkanh265dec",
    // Direct3D 11 (Windows builds of GStreamer)
    "d3d11h264dec", "d3d11h265dec", "d3d11mpeg2dec", "d3d11vp8dec", "d3d11vp9dec", "d3d11av1dec",
    // Android MediaCodec (names of the commonly registered codecs)
    "amcviddec-omxgoogleh264decoder", "amcviddec-omxgooglehevcdecoder", "amcviddec-c2androidavcdecoder",
    "amcviddec-c2androidhevcdecoder", "amcviddec-c2androidvp8decoder", "amcviddec-c2androidvp9decoder",
    // gst-omx
    "omxh264dec", "omxh265dec", "omxmpeg2videodec", "omxmpeg4videodec", "omxh263dec", "omxvp8dec", "omxvp9dec",
    "omxmjpegdec", "omxwmvdec", "omxtheoradec", "omxvc1dec",
};

constexpr const wchar_t* kInterVideoDecoder = L"InterVideo Video Decoder";

// A string value of the property bag; S_FALSE when it has none.
HRESULT ReadString(IPropertyBag* pBag, LPCOLESTR pszName, std::wstring& strValue) {
  VARIANT v;
  VariantInit(&v);
  const HRESULT hr = pBag->Read(pszName, &v, nullptr);
  const bool bString = SUCCEEDED(hr) && v.vt == VT_BSTR && v.bstrVal;
  if (bString) strValue.assign(v.bstrVal, SysStringLen(v.bstrVal));
  VariantClear(&v);
  return bString ? S_OK : S_FALSE;
}

}  // namespace

HRESULT CKVDirectShowFilterBlocker::FinalConstruct() {
  for (const char* pszFactory : kBlockedFactories) m_blocked.insert(ElementFactoryClassId(pszFactory));
  return S_OK;
}

HRESULT CKVDirectShowFilterBlocker::SelectedFilter(IMoniker* pMon) {
  HRESULT hr = S_OK;
  KV_CHECK_POINTER(hr, pMon);
  CComPtr<IPropertyBag> pPropertyBag;
  KV_CHECK_CALL(hr, pMon->BindToStorage(NULL, NULL, IID_IPropertyBag, (void**)&pPropertyBag));
  std::wstring strClsid;
  if (ReadString(pPropertyBag, L"CLSID", strClsid) != S_OK) return E_INVALIDARG;
  CLSID clsid{};
  KV_CHECK_CALL(hr, CLSIDFromString(strClsid.c_str(), &clsid));
  std::wstring strFriendlyName;
  const bool bNamed = ReadString(pPropertyBag, L"FriendlyName", strFriendlyName) == S_OK;
  const wchar_t* pszName = bNamed ? strFriendlyName.c_str() : L"<null>";
  if (IsBlocked(clsid)) {
    Log(LogSeverityWarning, KV_LOG_CATEGORY, L"Filter blocked: %ls, %ls", strClsid.c_str(), pszName);
    return E_FAIL;
  }
  if (bNamed && strFriendlyName == kInterVideoDecoder) {
    Log(LogSeverityWarning, KV_LOG_CATEGORY, L"Filter blocked: InterVideo Video Decoder");
    return E_FAIL;
  }
  Log(LogSeverityWarning, KV_LOG_CATEGORY, L"Filter selected: %ls, %ls", strClsid.c_str(), pszName);
  return S_OK;
}

namespace DirectShowHelper {

HRESULT CreateFilterBlocker(CKVDirectShowFilterBlocker** ppObj) {
  HRESULT hr = S_OK;
  KV_CHECK_RETVAL(hr, ppObj);
  *ppObj = nullptr;
  CComObject<CKVDirectShowFilterBlocker>* pObj = nullptr;
  KV_CHECK_CALL(hr, CComObject<CKVDirectShowFilterBlocker>::CreateInstance(&pObj));
  pObj->AddRef();
  *ppObj = pObj;
  return hr;
}

}  // namespace DirectShowHelper
