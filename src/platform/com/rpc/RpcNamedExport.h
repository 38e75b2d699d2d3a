// An object of this process that the user's other processes can find by
// name: exported (table-strong) and its reference
// published in the user's running-object directory. Destroying it withdraws
// the name and ends the export; the process's end (even a crash) withdraws
// the name too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/Unknown.h"
#include "platform/com/rpc/RpcPublication.h"

class KV_COM_API CRpcNamedExport {
 public:
  ~CRpcNamedExport();
  CRpcNamedExport(const CRpcNamedExport&) = delete;
  CRpcNamedExport& operator=(const CRpcNamedExport&) = delete;

  // Exports pObject's interface riid (IID_IUnknown: the object as a whole)
  // and publishes it under name: MK_S_MONIKERALREADYREGISTERED (and
  // *ppExport null) when a live process holds the name already; the
  // export's and the directory's failures otherwise.
  static HRESULT Create(const std::wstring& name, REFIID riid, IUnknown* pObject,
                        std::unique_ptr<CRpcNamedExport>* ppExport);
  // A proxy of the object another process published under name:
  // MK_E_UNAVAILABLE when there is none or its process has gone, the
  // unmarshalling's codes when it cannot be reached.
  static HRESULT Bind(const std::wstring& name, IUnknown** ppObject);
  // Whether a live process publishes name.
  static bool IsPublished(const std::wstring& name);

 private:
  explicit CRpcNamedExport(std::vector<std::uint8_t> reference) : m_reference(std::move(reference)) {}

  std::vector<std::uint8_t> m_reference;
  CRpcPublication m_publication;
};
