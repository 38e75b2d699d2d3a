// CKVThumbnailIconStore: keeps thumbnails of media files in folder trees on
// disk, one private tree per calling application (named by bstrSoftware) or
// one shared tree. It says whether a current thumbnail of a file exists, hands
// out its path or its content, makes a missing one with its own extractor,
// stores pictures handed to it, remembers files whose extraction failed until
// they change, and evicts the least recently used files when a tree grows
// past its size limit.
//
// Locking: every interface method runs under the object lock (re-entrant, so
// GetThumbnailUri may call ExtractAndLoadThumbnail on itself); the lock is held
// during a whole extraction, so one store object serialises its callers. Two
// store objects share nothing but the disk.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "GDIPlusHelper.h"
#include "IKVThumbnailIconExtractor.h"
#include "IKVThumbnailIconStore.h"
#include "ThumbnailStoreUtils.h"
#include "logger/TracedMember.h"
#include "platform/com/Com.h"

class CKVThumbnailIconStore : public CComObjectRootEx, public IKVThumbnailIconStore {
 public:
  // Logs the process environment and prepares the empty image of the fail
  // markers; never fails.
  CKVThumbnailIconStore();
  ~CKVThumbnailIconStore();

  // Starts GDI+, builds and measures the shared store, clears old "*.png"
  // files from its size folders and creates the store's extractor. E_FAIL when
  // GDI+ did not start or the shared store cannot be built. The imaging
  // library is not loaded here: the first call that decodes a picture opens
  // it, and fails with E_FAIL when it cannot.
  HRESULT FinalConstruct();

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IKVThumbnailIconStore>(this, riid, ppv);
  }

  // Replaces the extractor the store made for itself (null: none).
  void SetExtractor(IKVThumbnailIconExtractor* pExtractor);

  // IKVThumbnailIconStore. Beyond the interface's own checks: a size other
  // than 64, 128 or 256, or a software name that is not one plain folder name,
  // gives E_INVALIDARG.
  HRESULT GetThumbnailState(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize, LONG* plState) override;
  HRESULT GetThumbnailUri(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                          VARIANT_BOOL bExtractIfMissing, BSTR* pbstrThumbnailUri) override;
  HRESULT LoadThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize, IStream** ppStream) override;
  // E_UNEXPECTED without an extractor; E_FAIL when nothing could be extracted
  // (a fail marker is then written) or the thumbnail could not be stored.
  HRESULT ExtractAndLoadThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                  IStream** ppStream) override;
  HRESULT SaveThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize, IStream* pStream) override;
  HRESULT DeleteThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize, LONG* plReserved) override;

 private:
  using StoreMap = std::map<std::wstring, std::unique_ptr<STHUMBNAILSTORE>>;

  HRESULT GetThumbnailStateLocked(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize, LONG* plState);
  HRESULT GetThumbnailUriLocked(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                VARIANT_BOOL bExtractIfMissing, BSTR* pbstrThumbnailUri);
  HRESULT LoadThumbnailLocked(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize, IStream** ppStream);
  // bHandBack false: the caller wants the cache file only (GetThumbnailUri),
  // so no copy of the picture is encoded for it and *ppStream stays null.
  HRESULT ExtractAndLoadThumbnailLocked(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                        IStream** ppStream, bool bHandBack = true);
  HRESULT SaveThumbnailLocked(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize, IStream* pStream);
  HRESULT DeleteThumbnailLocked(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize);

  // The store of a software name (the shared one for null or empty); with
  // bCreate a missing private store is built. A store whose folders cannot
  // be built is not kept, so a later request tries again.
  bool GetStoreFolders(BSTR bstrSoftware, bool bCreate, STHUMBNAILSTORE** ppStore);
  // The bytes the store holds, measured on first use; -1 for a private store
  // that does not exist.
  LONGLONG GetStoreSize(BSTR bstrSoftware);
  bool BuildThumbnailPathFileName(std::wstring& strPath, LPCWSTR pszUri, BSTR bstrSoftware, LONG lKey,
                                  bool bCreate);
  KVTHUMBNAIL_STATE CheckThumbnailFiles(std::wstring& strThumbnailPath, std::wstring& strFailPath,
                                        LPCWSTR pszUri, BSTR bstrSoftware, LONG lKey, bool bTouch,
                                        bool bCreate);
  // The modification time of the source the URI names; false when it cannot
  // be examined.
  bool GetSourceTime(LPCWSTR pszUri, KVFileTime& sourceTime, bool& bHaveSource);
  // Evicts the least recently used files when the store is over its limit.
  void CleanThumbnailCache(BSTR bstrSoftware);
  // Adds i64Delta bytes to a measured store's size.
  void AdjustStoreSize(BSTR bstrSoftware, LONGLONG i64Delta);
  // Runs write, which replaces the file strPath, and keeps the store's size.
  HRESULT WriteAccounted(const std::wstring& strPath, BSTR bstrSoftware, const std::function<HRESULT()>& write);
  void InitEmptyImageStream();
  // S_OK when GDI+ can make pictures; otherwise logs "Cannot initialize
  // GDI+" and gives E_FAIL, as creating the store then would have.
  HRESULT CheckGdiPlus();

  StoreMap m_mapSoftware;
  STHUMBNAILSTORE m_sharedStore;
  GDIPlusHelper::CGDIPlus m_gdiPlus;
  CComPtr<IStream> m_pEmptyImage;  // null when it could not be made
  KVRuntimeLogger::TracedMember<LONGLONG> m_i64ThumbnailCacheSize;
  KVRuntimeLogger::TracedMember<LONGLONG> m_i64ThumbnailCacheSizeToRemove;
  CComPtr<IKVThumbnailIconExtractor> m_pExtractor;  // null when it could not be created
};
