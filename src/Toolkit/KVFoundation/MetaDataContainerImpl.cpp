/*
 * Keeps one general property container and an ordered list of per-stream property containers, each
 * holding the one reference taken when it was made. The object's own count decides when it deletes
 * itself. Index lookups walk the list, and any index outside it maps to the end: the getters and
 * Remove reject that, while Insert appends there. Clear empties and drops every stream container
 * but only empties the general one, which lives until the destructor releases it.
 */
#include "Toolkit/KVFoundation/MetaDataContainerImpl.h"

#include <new>

#include "Toolkit/KVFoundation/ContainerRefCount.h"
#include "Toolkit/KVFoundation/PropertyContainerImpl.h"

namespace RoRezuVezo {
namespace {

// A new property container holding one reference.
IPropertyContainer* NewPropertyContainer() {
  // Plain new throws std::bad_alloc on failure. The AddRef gives the caller the one reference it
  // keeps.
  IPropertyContainer* pContainer = new CPropertyContainerImpl();
  pContainer->AddRef();
  return pContainer;
}

}  // namespace

CMetaDataContainerImpl* CMetaDataContainerImpl::Create() { return new (std::nothrow) CMetaDataContainerImpl(); }

CMetaDataContainerImpl::CMetaDataContainerImpl() : m_pGeneral(NewPropertyContainer()) {}

CMetaDataContainerImpl::~CMetaDataContainerImpl() {
  // Clear releases every stream container first, so only the general one is left to release.
  Clear();
  m_pGeneral->Release();
}

HRESULT CMetaDataContainerImpl::AddRef() { return AddContainerRef(m_lRef); }

HRESULT CMetaDataContainerImpl::Release() {
  // Deletes itself once ReleaseContainerRef reports the last reference gone. S_OK is returned
  // whatever the count.
  if (ReleaseContainerRef(m_lRef)) delete this;
  return S_OK;
}

HRESULT CMetaDataContainerImpl::GetGeneralMetaData(IPropertyContainer** ppContainer) {
  if (!ppContainer) return E_POINTER;
  m_pGeneral->AddRef();
  *ppContainer = m_pGeneral;
  return S_OK;
}

HRESULT CMetaDataContainerImpl::GetStreamCount(LONG* plCount) {
  if (!plCount) return E_POINTER;
  *plCount = static_cast<LONG>(m_listStreams.size());
  return S_OK;
}

std::list<IPropertyContainer*>::iterator CMetaDataContainerImpl::StreamAt(LONG lIndex) {
  if (lIndex < 0 || static_cast<size_t>(lIndex) >= m_listStreams.size()) return m_listStreams.end();
  // A list has no random access, so this steps lIndex times from the front.
  return std::next(m_listStreams.begin(), lIndex);
}

HRESULT CMetaDataContainerImpl::GetStreamMetaData(LONG lIndex, IPropertyContainer** ppContainer) {
  if (!ppContainer) return E_POINTER;
  auto it = StreamAt(lIndex);
  if (it == m_listStreams.end()) return E_INVALIDARG;
  (*it)->AddRef();
  *ppContainer = *it;
  return S_OK;
}

HRESULT CMetaDataContainerImpl::InsertStreamMetaData(LONG lIndex) {
  IPropertyContainer* pStream = NewPropertyContainer();
  try {
    // An out-of-range index, such as 5 or -1 on a two-entry list, gives the end and so appends; 0
    // inserts at the front. If the insert throws, the new container's only reference is dropped
    // before rethrowing.
    m_listStreams.insert(StreamAt(lIndex), pStream);
  } catch (...) {
    pStream->Release();
    throw;
  }
  return S_OK;
}

HRESULT CMetaDataContainerImpl::RemoveStreamMetaData(LONG lIndex) {
  auto it = StreamAt(lIndex);
  if (it == m_listStreams.end()) return E_INVALIDARG;
  (*it)->Release();
  m_listStreams.erase(it);
  return S_OK;
}

HRESULT CMetaDataContainerImpl::Clear() {
  for (IPropertyContainer* pStream : m_listStreams) {
    // Emptied before release, so a holder that still keeps a reference sees it empty.
    pStream->Clear();
    pStream->Release();
  }
  m_listStreams.clear();
  m_pGeneral->Clear();
  return S_OK;
}

}  // namespace RoRezuVezo
