// CMetaDataContainerImpl: the component's metadata container, one general
// property container plus an ordered list of per-stream property containers.
#pragma once

#include <atomic>
#include <list>

#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace RoRezuVezo {

class CMetaDataContainerImpl : public IMetaDataContainer {
 public:
  // A new container with a reference count of 0 (the caller adds the first
  // reference), or null when the object cannot be allocated. Failing to
  // allocate one of its parts throws std::bad_alloc.
  static CMetaDataContainerImpl* Create();

  CMetaDataContainerImpl(const CMetaDataContainerImpl&) = delete;
  CMetaDataContainerImpl& operator=(const CMetaDataContainerImpl&) = delete;

  HRESULT AddRef() override;
  HRESULT Release() override;
  HRESULT GetGeneralMetaData(IPropertyContainer** ppContainer) override;
  HRESULT GetStreamCount(LONG* plCount) override;
  HRESULT GetStreamMetaData(LONG lIndex, IPropertyContainer** ppContainer) override;
  HRESULT InsertStreamMetaData(LONG lIndex) override;
  HRESULT RemoveStreamMetaData(LONG lIndex) override;
  HRESULT Clear() override;

 protected:
  ~CMetaDataContainerImpl() override;

 private:
  CMetaDataContainerImpl();
  // The stream at the index, or the end for none.
  std::list<IPropertyContainer*>::iterator StreamAt(LONG lIndex);

  std::atomic<LONG> m_lRef{0};
  // Each holds one reference.
  std::list<IPropertyContainer*> m_listStreams;
  IPropertyContainer* m_pGeneral = nullptr;
};

}  // namespace RoRezuVezo
