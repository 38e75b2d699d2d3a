/*
 * Describes the three COM interfaces of the thumbnail component as data for a table-driven
 * proxy/stub. Each method gets a parameter list giving type and direction. Each method row names
 * the method and binds an invoker to the member function. Each interface record holds its IID, its
 * rows and their count. Each proxy class forwards a call to its base together with the method's
 * vtable slot, and kEntries pairs every interface record with the factory of its proxy. Entries
 * and EntryCount hand that static array out, so rows, parameter lists and proxy argument order
 * must all stay in step.
 */
#include "KVProxyStubTables.h"

#include <iterator>

#include "IKVThumbnailIconExtractor.h"
#include "IKVThumbnailIconStore.h"
#include "platform/com/rpc/RpcProxy.h"

namespace {

// The parameters of each method: BSTRs, LONGs and the format word in; the
// size as the 16-bit enumeration, the source as the 32-bit one; streams by
// value. DeleteThumbnail's last pointer is never written.
constexpr SRpcParam kIn(ERpcType type) { return {type, ERpcDirection::kIn}; }
// Out parameters are the pointers the callee fills; kIn and kOut are constexpr, so every list
// below is built at compile time.
constexpr SRpcParam kOut(ERpcType type) { return {type, ERpcDirection::kOut}; }

// Each list follows the order of the C++ signature, with the pointer parameter last, so
// GetThumbnailState has three inputs and returns one LONG.
constexpr SRpcParam kGetThumbnailState[] = {kIn(ERpcType::kBstr), kIn(ERpcType::kBstr), kIn(ERpcType::kEnum16),
                                            kOut(ERpcType::kLong)};
constexpr SRpcParam kGetThumbnailUri[] = {kIn(ERpcType::kBstr), kIn(ERpcType::kBstr), kIn(ERpcType::kEnum16),
                                          kIn(ERpcType::kVariantBool), kOut(ERpcType::kBstr)};
constexpr SRpcParam kLoadThumbnail[] = {kIn(ERpcType::kBstr), kIn(ERpcType::kBstr), kIn(ERpcType::kEnum16),
                                        kOut(ERpcType::kStream)};
constexpr SRpcParam kSaveThumbnail[] = {kIn(ERpcType::kBstr), kIn(ERpcType::kBstr), kIn(ERpcType::kEnum16),
                                        kIn(ERpcType::kStream)};
constexpr SRpcParam kDeleteThumbnail[] = {kIn(ERpcType::kBstr), kIn(ERpcType::kBstr), kIn(ERpcType::kEnum16),
                                          {ERpcType::kLong, ERpcDirection::kReserved}};
// The extractor forms take size and format as plain LONGs, where the store methods take the 16-bit
// size enumeration.
constexpr SRpcParam kExtractThumbnail[] = {kIn(ERpcType::kBstr), kIn(ERpcType::kBstr), kIn(ERpcType::kLong),
                                           kIn(ERpcType::kLong), kOut(ERpcType::kStream)};
// The source comes out before the stream, matching the order of the two pointers in
// ExtractThumbnailWithSource.
constexpr SRpcParam kExtractThumbnailWithSource[] = {kIn(ERpcType::kBstr),   kIn(ERpcType::kBstr),
                                                     kIn(ERpcType::kLong),   kIn(ERpcType::kLong),
                                                     kOut(ERpcType::kEnum32), kOut(ERpcType::kStream)};

using IStore = IKVThumbnailIconStore;
using IExtractor = IKVThumbnailIconExtractor;
using IExtractorOld = IKVThumbnailIconExtractor_old;

// Rows run in the order of the slots the proxies pass: GetThumbnailState is slot 3, the first
// after IUnknown's three, and DeleteThumbnail is slot 8. ExtractAndLoadThumbnail shares
// LoadThumbnail's list because their signatures match.
const SRpcMethod kStoreMethods[] = {
    RpcMethod("GetThumbnailState", kGetThumbnailState, RpcInvoke<&IStore::GetThumbnailState>),
    RpcMethod("GetThumbnailUri", kGetThumbnailUri, RpcInvoke<&IStore::GetThumbnailUri>),
    RpcMethod("LoadThumbnail", kLoadThumbnail, RpcInvoke<&IStore::LoadThumbnail>),
    RpcMethod("ExtractAndLoadThumbnail", kLoadThumbnail, RpcInvoke<&IStore::ExtractAndLoadThumbnail>),
    RpcMethod("SaveThumbnail", kSaveThumbnail, RpcInvoke<&IStore::SaveThumbnail>),
    RpcMethod("DeleteThumbnail", kDeleteThumbnail, RpcInvoke<&IStore::DeleteThumbnail>),
};
const SRpcMethod kExtractorMethods[] = {
    RpcMethod("ExtractThumbnail", kExtractThumbnail, RpcInvoke<&IExtractor::ExtractThumbnail>),
    RpcMethod("ExtractThumbnailWithSource", kExtractThumbnailWithSource,
              RpcInvoke<&IExtractor::ExtractThumbnailWithSource>),
};
// The old extractor reuses the new one's ExtractThumbnail list, since the two signatures are
// identical.
const SRpcMethod kExtractorOldMethods[] = {
    RpcMethod("ExtractThumbnail", kExtractThumbnail, RpcInvoke<&IExtractorOld::ExtractThumbnail>),
};

// std::size gives the counts 6, 2 and 1, so adding a row needs no count edited by hand.
const SRpcInterface kStore{&IID_IKVThumbnailIconStore, kStoreMethods, std::size(kStoreMethods)};
const SRpcInterface kExtractor{&IID_IKVThumbnailIconExtractor, kExtractorMethods, std::size(kExtractorMethods)};
const SRpcInterface kExtractorOld{&IID_IKVThumbnailIconExtractor_old, kExtractorOldMethods,
                                  std::size(kExtractorOldMethods)};

// The proxies: each method passes its arguments and slot to the table.
class CStoreProxy final : public CRpcProxy<IStore> {
 public:
  using CRpcProxy::CRpcProxy;
  HRESULT GetThumbnailState(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize, LONG* plState) override {
    return Call(3, bstrOrginalUri, bstrSoftware, eSize, plState);
  }
  HRESULT GetThumbnailUri(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                          VARIANT_BOOL bExtractIfMissing, BSTR* pbstrThumbnailUri) override {
    return Call(4, bstrOrginalUri, bstrSoftware, eSize, bExtractIfMissing, pbstrThumbnailUri);
  }
  HRESULT LoadThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize, IStream** ppStream) override {
    return Call(5, bstrOrginalUri, bstrSoftware, eSize, ppStream);
  }
  HRESULT ExtractAndLoadThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                  IStream** ppStream) override {
    return Call(6, bstrOrginalUri, bstrSoftware, eSize, ppStream);
  }
  HRESULT SaveThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize, IStream* pStream) override {
    return Call(7, bstrOrginalUri, bstrSoftware, eSize, pStream);
  }
  HRESULT DeleteThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize, LONG* plReserved) override {
    return Call(8, bstrOrginalUri, bstrSoftware, eSize, plReserved);
  }
};

class CExtractorProxy final : public CRpcProxy<IExtractor> {
 public:
  using CRpcProxy::CRpcProxy;
  HRESULT ExtractThumbnail(BSTR bstrUri, BSTR bstrMediaType, LONG lSize, LONG lFormat, IStream** ppStream) override {
    return Call(3, bstrUri, bstrMediaType, lSize, lFormat, ppStream);
  }
  HRESULT ExtractThumbnailWithSource(BSTR bstrUri, BSTR bstrMediaType, LONG lSize, LONG lFormat,
                                     KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream) override {
    // Slot 4 follows ExtractThumbnail at 3, matching the second row of kExtractorMethods.
    return Call(4, bstrUri, bstrMediaType, lSize, lFormat, peSource, ppStream);
  }
};

class CExtractorOldProxy final : public CRpcProxy<IExtractorOld> {
 public:
  using CRpcProxy::CRpcProxy;
  HRESULT ExtractThumbnail(BSTR bstrUri, BSTR bstrMediaType, LONG lSize, LONG lFormat, IStream** ppStream) override {
    return Call(3, bstrUri, bstrMediaType, lSize, lFormat, ppStream);
  }
};

const SRpcProxyStubEntry kEntries[] = {
    {&kStore, RpcCreateProxy<CStoreProxy>},
    {&kExtractor, RpcCreateProxy<CExtractorProxy>},
    {&kExtractorOld, RpcCreateProxy<CExtractorOldProxy>},
};

}  // namespace

// A pointer to the first of the three static rows; it stays valid for the life of the program.
const SRpcProxyStubEntry* KVProxyStubTables::Entries() { return kEntries; }

std::size_t KVProxyStubTables::EntryCount() { return std::size(kEntries); }
