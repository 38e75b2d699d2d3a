// The media module's one export.
#include <new>
#include <string>

#include "family/RoRezuVezo/Media/AvFormatReader.h"
#include "family/RoRezuVezo/Media/TagReader.h"
#include "platform/com/ComPtr.h"

namespace RoRezuVezo {
namespace {

HRESULT ReadMedia(const SMediaReadRequest& request) {
  std::wstring strContainer = request.pszContainer ? request.pszContainer : L"";
  if (request.bWantStreams) {
    const HRESULT hr = CAvFormatReader::Read(request, strContainer);
    if (FAILED(hr)) return hr;
  }
  if (!request.bWantTags) return S_OK;
  CComPtr<IPropertyContainer> pGeneral;
  HRESULT hr = request.pContainer->GetGeneralMetaData(&pGeneral);
  if (SUCCEEDED(hr)) hr = CTagReader::Read(request.pStream, strContainer, pGeneral);
  // Tags are an extra where the container and streams were read.
  return request.bWantStreams ? S_OK : hr;
}

}  // namespace
}  // namespace RoRezuVezo

extern "C" __attribute__((visibility("default"))) HRESULT RoRezuVezoReadMediaMetaData(
    const RoRezuVezo::SMediaReadRequest* pRequest) {
  if (!pRequest || !pRequest->pStream || !pRequest->pContainer) return E_POINTER;
  try {
    return RoRezuVezo::ReadMedia(*pRequest);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}
