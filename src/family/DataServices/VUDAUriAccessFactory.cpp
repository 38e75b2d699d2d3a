/*
 * Checks the arguments of an accessor request, logs that no data source serves it, and fails every
 * request.
 */
#include "family/DataServices/VUDAUriAccessFactory.h"

#include "logger/KVCheckedSteps.h"

HRESULT CVUDAUriAccessFactory::OpenUriAs(BSTR bstrUri, BSTR bstrAccessor, VARIANT* pvAccessor) {
  HRESULT hr = S_OK;
  KV_CHECK_RETVAL(hr, pvAccessor);
  // The VARIANT is emptied before the argument checks, so the caller never reads stale contents
  // after a failure.
  VariantInit(pvAccessor);
  if (!bstrUri || !*bstrUri || !bstrAccessor || !*bstrAccessor) return E_INVALIDARG;
  KVRuntimeLogger::Log(KVRuntimeLogger::LogSeverityInfo, KV_LOG_CATEGORY,
                       L"No data source serves \"%ls\" as %ls", bstrUri, bstrAccessor);
  // E_FAIL reaches callers, which then take their own fallback.
  return E_FAIL;
}

HRESULT CreateVUDAUriAccessFactory(IVUDAUriAccessFactory** ppFactory) {
  HRESULT hr = S_OK;
  KV_CHECK_RETVAL(hr, ppFactory);
  *ppFactory = nullptr;
  CComObject<CVUDAUriAccessFactory>* pObject = nullptr;
  KV_CHECK_CALL(hr, CComObject<CVUDAUriAccessFactory>::CreateInstance(&pObject));
  CComPtr<IVUDAUriAccessFactory> pFactory(pObject);
  *ppFactory = pFactory.Detach();
  return S_OK;
}
