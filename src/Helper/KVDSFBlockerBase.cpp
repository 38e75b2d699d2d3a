/*
 * Hooks a graph-builder callback into a filter graph by making this object the graph's site, and
 * unhooks it again. Attaching always detaches from any earlier graph first.
 */
#include "Helper/KVDSFBlockerBase.h"

#include "logger/KVCheckedSteps.h"

#undef KV_LOG_CATEGORY
#define KV_LOG_CATEGORY L"KVPCHelper"

CKVDSFBlockerBase::~CKVDSFBlockerBase() = default;

HRESULT CKVDSFBlockerBase::AttachToGraph(IGraphBuilder* pGraph) {
  HRESULT hr = S_OK;
  KV_CHECK_POINTER(hr, pGraph);
  KV_CHECK_CALL(hr, DetachFromGraph());
  m_pGraph = pGraph;
  CComPtr<IObjectWithSite> pObjectWithSite;
  m_pGraph.QueryInterface(&pObjectWithSite);
  KV_CHECK_POINTER(hr, pObjectWithSite);
  KV_CHECK_CALL(hr, pObjectWithSite->SetSite(static_cast<IAMGraphBuilderCallback*>(this)));
  return hr;
}

HRESULT CKVDSFBlockerBase::DetachFromGraph() {
  HRESULT hr = S_OK;
  if (!m_pGraph) return hr;
  // The local copy keeps the graph alive for the SetSite(NULL) call even though the member has
  // already been released.
  const CComPtr<IGraphBuilder> pGraph = m_pGraph;
  m_pGraph.Release();
  CComPtr<IObjectWithSite> pObjectWithSite;
  pGraph.QueryInterface(&pObjectWithSite);
  KV_CHECK_POINTER(hr, pObjectWithSite);
  KV_CHECK_CALL(hr, pObjectWithSite->SetSite(NULL));
  return hr;
}
