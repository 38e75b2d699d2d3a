// The objects a process's server exports: each under an object id, with the
// stub that unmarshals calls to it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/ProxyStub.h"
#include "platform/com/rpc/RpcFrame.h"

class KV_COM_API CRpcObjectTable {
 public:
  // What one connection holds: the objects it claimed, and the normal
  // references its calls handed out, which may still wait for a claim.
  struct SConnection {
    std::set<std::uint64_t> claims;
    std::vector<std::uint64_t> handedOut;
  };

  // Exports pObject (the interface iid) through pStub. A table-strong entry
  // stays until Revoke; a normal one until the proxy made from it releases it
  // or the connection that claimed it closes. A normal one made while a call
  // of a connection runs on this thread (an object a method hands out)
  // goes, unclaimed, with that connection too.
  std::uint64_t Add(IRpcStubBuffer* pStub, REFIID iid, IUnknown* pObject, bool bTableStrong);
  // The exported interface itself, for a reference unmarshalled in its own
  // process; a normal entry is used up by it.
  HRESULT Take(std::uint64_t objectId, REFIID riid, void** ppv);
  // Removes the entry and disconnects its stub; false for an unknown id.
  bool Revoke(std::uint64_t objectId);
  // The proxy's reference is gone: a normal entry is removed.
  void Abandon(std::uint64_t objectId);

  // Runs the call of a request frame and gives the reply's result and
  // arguments: RPC_E_INVALID_OBJECT for an id (or interface) not exported,
  // RPC_E_INVALIDMETHOD for a slot its interface does not have, else the
  // method's result. IUnknown's slots: AddRef claims the object for the
  // connection (pConnection), Release abandons it, QueryInterface (the IID as
  // argument) exports the object's other interface and replies with its
  // reference.
  HRESULT Dispatch(const SRpcFrameHeader& request, std::vector<std::uint8_t>* pArguments, SConnection* pConnection);
  // The connection closed: what it claimed is abandoned, and so is what its
  // calls handed out that nobody claimed (the client died before it could).
  void Close(SConnection* pConnection);

 private:
  struct SEntry {
    CComPtr<IRpcStubBuffer> stub;
    IID iid;
    CComPtr<IUnknown> object;
    bool bTableStrong;
    bool bClaimed = false;
  };
  static constexpr std::uint32_t kQueryInterface = 0;
  static constexpr std::uint32_t kAddRef = 1;
  static constexpr std::uint32_t kRelease = 2;

  HRESULT ExportOther(std::uint64_t objectId, std::vector<std::uint8_t>* pArguments);
  HRESULT Claim(std::uint64_t objectId, SConnection* pConnection);
  // Forgets handed-out references that were claimed or are gone, once a
  // long-lived connection has gathered a few.
  void Prune(SConnection* pConnection);
  HRESULT Invoke(IRpcStubBuffer* pStub, std::uint32_t iMethod, std::vector<std::uint8_t>* pArguments);

  std::mutex m_lock;
  std::map<std::uint64_t, SEntry> m_entries;
  std::uint64_t m_nextId = 1;
};
