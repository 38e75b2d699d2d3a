// CKVDSFBlockerBase: a graph-builder callback that attaches itself to a
// graph as its site (IObjectWithSite), so the graph manager asks it about
// every filter it would insert by itself. What it vetoes is the derived
// class's choice (SelectedFilter, CreatedFilter).
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/dshow/DShow.h"

class CKVDSFBlockerBase : public IAMGraphBuilderCallback {
 public:
  virtual ~CKVDSFBlockerBase();

  // Detaches from a previous graph first.
  HRESULT AttachToGraph(IGraphBuilder* pGraph);
  // Removes the site from the graph and lets the graph go.
  HRESULT DetachFromGraph();

 protected:
  CKVDSFBlockerBase() = default;

 private:
  CComPtr<IGraphBuilder> m_pGraph;
};
