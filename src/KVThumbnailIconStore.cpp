/*
 * Keeps a disk cache of thumbnails per source URI, per size and per software name: one shared
 * store for a null or empty name, and private stores created on first use. Each interface method
 * runs its *Locked body inside Guarded, which first checks the arguments and then takes the object
 * lock. Path building, freshness checks against the source's modification time, eviction and size
 * accounting all happen under that lock. A missing thumbnail can be made through the
 * IKVThumbnailIconExtractor and saved as a file. An extraction that fails because of the file
 * itself leaves a fail marker holding the built-in empty image, so later checks report FAILED
 * rather than extracting again. Each store's byte count is measured once on demand and then kept
 * current by deltas on every write and delete.
 */
#include "KVThumbnailIconStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>

#include "KVThumbnailTypes.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "Toolkit/KVFoundation/KVFUri.h"
#include "family/DataServices/VUDAUriAccessFactory.h"
#include "logger/KVCheckedSteps.h"
#include "logger/KVProcessEnvironment.h"
#include "logger/KVProfiledScope.h"
#include "platform/shell/ShellPath.h"
#include "platform/system/SystemError.h"

namespace {

using KVRuntimeLogger::Log;
using KVRuntimeLogger::LogSeverityError;
using KVRuntimeLogger::LogSeverityFatal;
using KVRuntimeLogger::LogSeverityInfo;
using KVRuntimeLogger::LogSeverityWarning;
using Lock = std::lock_guard<CComObjectRootEx>;

constexpr LPCWSTR kCategory = L"KVThumbnailStore";
// Size limit of a store, and the bytes one clean-up tries to free.
constexpr LONGLONG kThumbnailCacheSize = 1'000'000'000;
// Both limits are copied into logged members in the constructor; the class reads those members,
// not these constants.
constexpr LONGLONG kThumbnailCacheSizeToRemove = 5'000'000;

// The empty image, content of the fail markers: a PNG signature with IHDR
// (1 x 1, RGBA), bKGD, pHYs, tIME, an empty "Comment" and a 13-byte IDAT whose
// CRC and the IEND chunk are left out.
constexpr BYTE kEmptyImage[132] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
    0x06, 0x62, 0x4b, 0x47, 0x44, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0xa0, 0xbd, 0xa7, 0x93, 0x00, 0x00, 0x00,
    0x09, 0x70, 0x48, 0x59, 0x73, 0x00, 0x00, 0x0b, 0x13, 0x00, 0x00, 0x0b, 0x13, 0x01, 0x00, 0x9a, 0x9c, 0x18,
    0x00, 0x00, 0x00, 0x07, 0x74, 0x49, 0x4d, 0x45, 0x07, 0xd5, 0x08, 0x03, 0x10, 0x23, 0x1c, 0x1a, 0x6c, 0x4b,
    0x4d, 0x00, 0x00, 0x00, 0x08, 0x74, 0x45, 0x58, 0x74, 0x43, 0x6f, 0x6d, 0x6d, 0x65, 0x6e, 0x74, 0x00, 0xf6,
    0xcc, 0x96, 0xbf, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x60, 0x60, 0x60, 0x60,
    0x00, 0x00, 0xae, 0x42, 0x60, 0x82,
};

// Seconds between 1601-01-01 and 1970-01-01, the epochs of file times.
constexpr LONGLONG kFileTimeEpochOffset = 11'644'473'600LL;

// Tests the first character. IsSharedStoreName tests the length instead, so a BSTR that begins
// with a null character counts as empty here only.
bool IsEmpty(BSTR bstr) { return !bstr || !*bstr; }
// Null or empty: the shared store.
bool IsSharedStoreName(BSTR bstrSoftware) { return !bstrSoftware || SysStringLen(bstrSoftware) == 0; }
// The URI as the wide text the store keys on.
LPCWSTR UriText(BSTR bstr) { return bstr ? bstr : L""; }
// Log text for a BSTR that may be null.
LPCWSTR Printable(BSTR bstr) { return bstr ? bstr : L""; }

// A size must have a folder; a software name must be one plain folder name
// (outside input never chooses a path outside the store's base folder).
HRESULT CheckStoreArguments(BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize) {
  // Only the three public sizes pass, so a caller can never name the fail-marker folder.
  const bool bKnownSize =
      eSize == KVTHUMBNAIL_SIZE_SMALL || eSize == KVTHUMBNAIL_SIZE_NORMAL || eSize == KVTHUMBNAIL_SIZE_LARGE;
  // The name is viewed with its full BSTR length, so an embedded null cannot shorten what is
  // checked.
  const bool bPlainName =
      IsSharedStoreName(bstrSoftware) ||
      CKVThumbnailStoreUtils::IsPlainFolderName(std::wstring_view(bstrSoftware, SysStringLen(bstrSoftware)));
  return bKnownSize && bPlainName ? S_OK : E_INVALIDARG;
}

// The checks of a request that hands out a stream: the out pointer (cleared
// once checked), then the URI, then the store's arguments.
HRESULT CheckStreamRequest(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize, IStream** ppStream) {
  // A bad URI is recorded first, but the out pointer is still checked and cleared before that
  // error is returned.
  HRESULT hr = IsEmpty(bstrOrginalUri) ? KV_E_INVALID_URI : S_OK;
  KV_CHECK_RETVAL(hr, ppStream);
  *ppStream = nullptr;
  if (FAILED(hr)) return hr;
  return CheckStoreArguments(bstrSoftware, eSize);
}

// Exceptions end at the interface: a failed allocation is E_OUTOFMEMORY.
template <class F>
HRESULT Guarded(F&& body) noexcept {
  // Noexcept, so no exception crosses the COM boundary. Anything other than std::bad_alloc becomes
  // E_UNEXPECTED.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

KVFileTime FromFileTime(ULONGLONG ullFileTime) {
  const auto sinceUnixEpoch = std::chrono::nanoseconds(static_cast<LONGLONG>(ullFileTime) * 100) -
                              std::chrono::seconds(kFileTimeEpochOffset);
  return KVFileTime(sinceUnixEpoch);
}

// The last modification of a non-file source, from the data-services
// component.
bool GetRemoteSourceTime(const std::wstring& strSource, KVFileTime& sourceTime) {
  CComPtr<IVUDAUriAccessFactory> pFactory;
  // Without the factory the time is unknown, and the caller treats the source as one that cannot
  // be examined.
  if (FAILED(CreateVUDAUriAccessFactory(&pFactory))) return false;
  VARIANT varAccessor;
  VariantInit(&varAccessor);
  const HRESULT hr = pFactory->OpenUriAs(CComBSTR(strSource), CComBSTR(VUDA_ACCESSOR_BASICINFO), &varAccessor);
  CComPtr<IVUDABasicInfoAccessor> pBasicInfo;
  // Only an object variant is queried. pBasicInfo takes its own reference, so clearing the variant
  // below does not free it.
  const bool bObject = (varAccessor.vt == VT_UNKNOWN || varAccessor.vt == VT_DISPATCH) && varAccessor.punkVal;
  if (SUCCEEDED(hr) && bObject) {
    varAccessor.punkVal->QueryInterface(IVUDABasicInfoAccessor::kIID, reinterpret_cast<void**>(&pBasicInfo));
  }
  VariantClear(&varAccessor);
  ULONGLONG ullCreation = 0, ullLastWrite = 0, ullLastAccess = 0;
  if (!pBasicInfo || FAILED(pBasicInfo->GetFileTimes(&ullCreation, &ullLastWrite, &ullLastAccess))) return false;
  // The last-write time is the one compared with the cached file's creation time.
  sourceTime = FromFileTime(ullLastWrite);
  return true;
}

// Whether a failed extraction is the fault of the disk, the permissions or
// the memory rather than of the file: such failures say nothing about the
// file, so they leave no fail marker.
bool IsFaultOfTheSurroundings(HRESULT hr) {
  // Known COM error codes are matched first. Any other HRESULT is mapped to an errno and matched
  // against the file-system and memory errors.
  switch (hr) {
    case E_ACCESSDENIED:
    case E_OUTOFMEMORY:
    case STG_E_ACCESSDENIED:
    case STG_E_FILENOTFOUND:
    case STG_E_INSUFFICIENTMEMORY:
    case STG_E_MEDIUMFULL:
    case STG_E_READFAULT:
    case STG_E_WRITEFAULT:
      return true;
    default:
      break;
  }
  switch (ErrnoFromHresult(hr)) {
    case ENOENT: case EACCES: case EPERM: case EIO: case ENOSPC: case EROFS:
    case EMFILE: case ENOMEM: case ENAMETOOLONG: case ENOTDIR:
      return true;
    default:
      return false;
  }
}

// False when the source is a local file that this process cannot open for
// reading (gone, or not permitted); other sources cannot be told.
bool SourceIsReadable(LPCWSTR pszUri) {
  const std::unique_ptr<CKVFUri> pUri = CKVFUri::CreateFromText(pszUri, false);
  // Only a file URL can be tested; any other URI, or one that fails to parse, counts as readable.
  if (!pUri || !pUri->IsFileUrl()) return true;
  const std::string strPath = CKVThumbnailStoreUtils::ToFileSystemPath(pUri->get_LocalPath());
  // Non-blocking, so that a FIFO does not wait for a writer.
  const int fd = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // The descriptor is opened only to test access and is closed at once.
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

// The limits are logged members, so their values appear in the log under this class's name.
CKVThumbnailIconStore::CKVThumbnailIconStore()
    : m_i64ThumbnailCacheSize(kThumbnailCacheSize, L"m_i64ThumbnailCacheSize", LogSeverityInfo, kCategory, this,
                              L"CKVThumbnailIconStore"),
      m_i64ThumbnailCacheSizeToRemove(kThumbnailCacheSizeToRemove, L"m_i64ThumbnailCacheSizeToRemove",
                                      LogSeverityInfo, kCategory, this, L"CKVThumbnailIconStore") {
  KVRuntimeLogger::LogProcessEnvironment(kCategory);
  KVRuntimeLogger::LogLoadedModules(kCategory, true, nullptr);
  // Built before FinalConstruct, so the fail-marker content exists before any request.
  InitEmptyImageStream();
}

CKVThumbnailIconStore::~CKVThumbnailIconStore() {
  // The private stores are freed before the extractor is released.
  m_mapSoftware.clear();
  m_pExtractor.Release();
}

void CKVThumbnailIconStore::InitEmptyImageStream() {
  CComPtr<IStream> pStream;
  // Every step runs only after the previous one succeeded. On any failure m_pEmptyImage stays
  // null, and no fail marker is written later.
  HRESULT hr = KVFCreateMemoryStream(nullptr, 0, &pStream);
  ULARGE_INTEGER cbSize{};
  cbSize.QuadPart = sizeof(kEmptyImage);
  if (SUCCEEDED(hr)) hr = pStream->SetSize(cbSize);
  if (SUCCEEDED(hr)) hr = pStream->Write(kEmptyImage, sizeof(kEmptyImage), nullptr);
  if (FAILED(hr)) {
    Log(LogSeverityError, kCategory, L"Could not initialize empty image stream");
    return;
  }
  m_pEmptyImage = pStream;
}

HRESULT CKVThumbnailIconStore::FinalConstruct() {
  // The store refuses to exist without GDI+, because saving thumbnails decodes and encodes
  // pictures.
  if (!m_gdiPlus.IsInitialized()) {
    Log(LogSeverityError, kCategory, L"Cannot initialize GDI+");
    return E_FAIL;
  }
  std::wstring strRoot;
  // A failure to create the shared store's folders fails the whole object.
  if (!CKVThumbnailStoreUtils::BuildStoreFolders(strRoot, m_sharedStore, nullptr)) return E_FAIL;
  m_sharedStore.m_strRootPath = strRoot;
  // The shared store is measured when its size is first needed, before the
  // first file is written, as a private store is: measuring walks the whole
  // tree, and a cache hit must not pay for that.
  for (const auto& [lKey, strFolder] : m_sharedStore.m_mapSizeFolders) {
    // Every folder in the shared store's size map is emptied of *.png files at start.
    CKVThumbnailStoreUtils::DeleteMatchingFiles(strFolder, L"*.png");
  }
  // Without an extractor the store still answers for what it holds.
  CoCreateInstance(CLSID_KVThumbnailIconExtractor, nullptr, CLSCTX_ALL, &m_pExtractor);
  return S_OK;
}

HRESULT CKVThumbnailIconStore::CheckGdiPlus() {
  if (GDIPlusHelper::CGDIPlus::IsReady()) return S_OK;
  Log(LogSeverityError, kCategory, L"Cannot initialize GDI+");
  return E_FAIL;
}

void CKVThumbnailIconStore::SetExtractor(IKVThumbnailIconExtractor* pExtractor) {
  // Replaces the extractor under the lock, so a running extraction keeps the one it started with.
  Lock lock(*this);
  m_pExtractor = pExtractor;
}

// ---- Stores and paths ----

bool CKVThumbnailIconStore::GetStoreFolders(BSTR bstrSoftware, bool bCreate, STHUMBNAILSTORE** ppStore) {
  *ppStore = nullptr;
  // Every caller in this file holds the object lock, which guards m_mapSoftware as it is searched
  // and grown. The shared store is always there and is never created here.
  if (IsSharedStoreName(bstrSoftware)) {
    *ppStore = &m_sharedStore;
    return true;
  }
  const std::wstring strName(bstrSoftware, SysStringLen(bstrSoftware));
  if (const auto it = m_mapSoftware.find(strName); it != m_mapSoftware.end()) {
    *ppStore = it->second.get();
    return true;
  }
  // Without bCreate an unknown name fails and no folders are made.
  if (!bCreate) return false;
  auto pStore = std::make_unique<STHUMBNAILSTORE>();
  std::wstring strRoot;
  // If the folders cannot be built the new store is freed and the map is unchanged.
  if (!CKVThumbnailStoreUtils::BuildStoreFolders(strRoot, *pStore, strName.c_str())) return false;
  pStore->m_strRootPath = strRoot;
  *ppStore = pStore.get();
  // The map owns the store through a unique_ptr, so the pointer given out above stays valid after
  // the move.
  m_mapSoftware.emplace(strName, std::move(pStore));
  return true;
}

LONGLONG CKVThumbnailIconStore::GetStoreSize(BSTR bstrSoftware) {
  STHUMBNAILSTORE* pStore = nullptr;
  // -1 for a private store that does not exist yet; CleanThumbnailCache then sees it as under the
  // limit.
  if (!GetStoreFolders(bstrSoftware, false, &pStore)) return -1;
  // A negative cached size means unmeasured, so the whole tree is walked once and the result is
  // kept.
  if (pStore->m_i64StoreSize.Get() < 0) {
    pStore->m_i64StoreSize = CKVThumbnailStoreUtils::GetFolderSize(pStore->m_strRootPath);
  }
  return pStore->m_i64StoreSize;
}

void CKVThumbnailIconStore::AdjustStoreSize(BSTR bstrSoftware, LONGLONG i64Delta) {
  STHUMBNAILSTORE* pStore = nullptr;
  if (i64Delta == 0 || !GetStoreFolders(bstrSoftware, false, &pStore)) return;
  // An unmeasured store is measured in full when its size is first needed.
  if (pStore->m_i64StoreSize.Get() < 0) return;
  // Clamped at zero. Example: a size of 1000 with a delta of -1500 becomes 0.
  pStore->m_i64StoreSize = std::max<LONGLONG>(0, pStore->m_i64StoreSize.Get() + i64Delta);
}

bool CKVThumbnailIconStore::BuildThumbnailPathFileName(std::wstring& strPath, LPCWSTR pszUri,
                                                       BSTR bstrSoftware, LONG lKey, bool bCreate) {
  // strPath is cleared first, so on false it is empty and never a stale path.
  strPath.clear();
  STHUMBNAILSTORE* pStore = nullptr;
  if (!GetStoreFolders(bstrSoftware, bCreate, &pStore)) return false;
  const auto itFolder = pStore->m_mapSizeFolders.find(lKey);
  const std::wstring strName = CKVThumbnailStoreUtils::MakeThumbnailFileName(pszUri);
  // An unmapped key or a URI that yields no file name gives no path.
  if (itFolder == pStore->m_mapSizeFolders.end() || strName.empty()) return false;
  strPath = itFolder->second + strName;
  Log(LogSeverityInfo, kCategory, L"Thumbnail path for %ls is %ls", pszUri, strPath.c_str());
  return true;
}

bool CKVThumbnailIconStore::GetSourceTime(LPCWSTR pszUri, KVFileTime& sourceTime, bool& bHaveSource) {
  const std::unique_ptr<CKVFUri> pUri = CKVFUri::CreateFromText(pszUri, false);
  const bool bFile = pUri && pUri->IsFileUrl();
  const std::wstring strSource = bFile ? pUri->get_LocalPath() : std::wstring(pszUri);
  bHaveSource = !strSource.empty();
  // No source path at all counts as success, and the caller leaves the state as the files alone
  // set it.
  if (!bHaveSource) return true;
  if (!bFile) return GetRemoteSourceTime(strSource, sourceTime);
  CKVThumbnailStoreUtils::SFileInfo info;
  if (!CKVThumbnailStoreUtils::GetSourceFileInfo(strSource, info)) return false;
  // For a local file, the later of the last write and the status change counts as the source's
  // time.
  sourceTime = std::max(info.lastWrite, info.statusChange);
  return true;
}

KVTHUMBNAIL_STATE CKVThumbnailIconStore::CheckThumbnailFiles(std::wstring& strThumbnailPath, std::wstring& strFailPath,
                                                             LPCWSTR pszUri, BSTR bstrSoftware, LONG lKey,
                                                             bool bTouch, bool bCreate) {
  strFailPath.clear();
  if (!BuildThumbnailPathFileName(strThumbnailPath, pszUri, bstrSoftware, lKey, bCreate)) return KVTHUMBNAIL_STATE_NONE;

  // UNCHECKED stays only when a thumbnail exists but there is no source path to compare it with.
  KVTHUMBNAIL_STATE eState = KVTHUMBNAIL_STATE_UNCHECKED;
  CKVThumbnailStoreUtils::SFileInfo found;
  const bool bThumbnail = CKVThumbnailStoreUtils::GetStoreFileInfo(strThumbnailPath, found);
  if (!bThumbnail) {
    // Without a thumbnail, the fail marker is looked up without creating a store. Finding neither
    // gives NONE.
    eState = KVTHUMBNAIL_STATE_FAILED;
    if (!BuildThumbnailPathFileName(strFailPath, pszUri, bstrSoftware, CKVThumbnailStoreUtils::SizeKeyFail, false) ||
        !CKVThumbnailStoreUtils::GetStoreFileInfo(strFailPath, found)) {
      return KVTHUMBNAIL_STATE_NONE;
    }
  }

  KVFileTime sourceTime;
  bool bHaveSource = false;
  // A source whose time cannot be read is treated as gone.
  if (!GetSourceTime(pszUri, sourceTime, bHaveSource)) {
    eState = KVTHUMBNAIL_STATE_NONE;
  } else if (bHaveSource) {
    // Example: a thumbnail present with an older source is VALID, and with a newer source
    // OUTDATED. A fail marker with a newer source is NONE, so the file is tried again; with an
    // older source it is FAILED.
    const bool bSourceNewer = sourceTime > found.creation;
    if (bThumbnail) {
      eState = bSourceNewer ? KVTHUMBNAIL_STATE_OUTDATED : KVTHUMBNAIL_STATE_VALID;
    } else {
      eState = bSourceNewer ? KVTHUMBNAIL_STATE_NONE : KVTHUMBNAIL_STATE_FAILED;
    }
  }

  if (eState == KVTHUMBNAIL_STATE_NONE) {
    // The source is gone or cannot be examined: its thumbnail goes (a fail
    // marker stays).
    bool bNotFound = false;
    // The store size drops only when the delete succeeded, and by the size recorded when the file
    // was found.
    if (bThumbnail && CKVThumbnailStoreUtils::DeleteFile(strThumbnailPath, bNotFound)) {
      AdjustStoreSize(bstrSoftware, -found.i64Size);
    }
  } else if (bTouch) {
    // The touched file is the thumbnail when there is one, otherwise the fail marker.
    CKVThumbnailStoreUtils::TouchFile(bThumbnail ? strThumbnailPath : strFailPath);
  }
  return eState;
}

void CKVThumbnailIconStore::CleanThumbnailCache(BSTR bstrSoftware) {
  Log(LogSeverityInfo, kCategory, L"CleanThumbnailCache for bstrSoftware %ls", Printable(bstrSoftware));
  // ExtractAndLoadThumbnailLocked already holds this lock when it calls here, so the lock must let
  // its owning thread enter again.
  Lock lock(*this);
  // An unknown store returns -1 from GetStoreSize and so is never cleaned here.
  if (GetStoreSize(bstrSoftware) <= m_i64ThumbnailCacheSize.Get()) return;
  STHUMBNAILSTORE* pStore = nullptr;
  if (!GetStoreFolders(bstrSoftware, false, &pStore)) return;

  // Large thumbnails go first, then normal ones, then fail markers; small
  // ones are never evicted.
  const LONGLONG i64Budget = m_i64ThumbnailCacheSizeToRemove;
  LONGLONG i64Removed = 0;
  // Example: with a budget of 5,000,000, if the large folder frees 3,200,000, the normal folder is
  // asked for only the remaining 1,800,000.
  for (const LONG lKey : {LONG{KVTHUMBNAIL_SIZE_LARGE}, LONG{KVTHUMBNAIL_SIZE_NORMAL},
                          CKVThumbnailStoreUtils::SizeKeyFail}) {
    if (i64Removed >= i64Budget) break;
    i64Removed += CKVThumbnailStoreUtils::DeleteLastModifedFiles(pStore->m_mapSizeFolders[lKey], i64Budget - i64Removed);
  }
  // The removed bytes are subtracted directly, without the clamp used by AdjustStoreSize.
  pStore->m_i64StoreSize = pStore->m_i64StoreSize.Get() - i64Removed;
}

HRESULT CKVThumbnailIconStore::WriteAccounted(const std::wstring& strPath, BSTR bstrSoftware,
                                              const std::function<HRESULT()>& write) {
  // The size of any file being replaced is read first, so the store grows only by the difference.
  const LONGLONG i64Replaced = CKVThumbnailStoreUtils::GetFileSize(strPath);
  const HRESULT hr = write();
  // Example: replacing a 12,000-byte file with a 9,000-byte one adjusts the store by -3,000. A
  // failed write leaves the size untouched.
  if (SUCCEEDED(hr)) AdjustStoreSize(bstrSoftware, CKVThumbnailStoreUtils::GetFileSize(strPath) - i64Replaced);
  return hr;
}

// ---- IKVThumbnailIconStore ----

HRESULT CKVThumbnailIconStore::GetThumbnailState(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                                 LONG* plState) {
  // Each interface method only forwards to its *Locked body inside Guarded.
  return Guarded([&] { return GetThumbnailStateLocked(bstrOrginalUri, bstrSoftware, eSize, plState); });
}

HRESULT CKVThumbnailIconStore::GetThumbnailStateLocked(BSTR bstrOrginalUri, BSTR bstrSoftware,
                                                       KVTHUMBNAIL_SIZE eSize, LONG* plState) {
  // An empty URI gives E_INVALIDARG here, while the other methods return KV_E_INVALID_URI.
  HRESULT hr = IsEmpty(bstrOrginalUri) ? E_INVALIDARG : S_OK;
  KV_CHECK_RETVAL(hr, plState);
  *plState = KVTHUMBNAIL_STATE_UNCHECKED;
  if (FAILED(hr)) return hr;
  KV_CHECK_EXPR(hr, CheckStoreArguments(bstrSoftware, eSize));

  Lock lock(*this);
  std::wstring strThumbnailPath, strFailPath;
  *plState = CheckThumbnailFiles(strThumbnailPath, strFailPath, UriText(bstrOrginalUri), bstrSoftware, eSize, false,
                                 true);
  return S_OK;
}

HRESULT CKVThumbnailIconStore::GetThumbnailUri(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                               VARIANT_BOOL bExtractIfMissing, BSTR* pbstrThumbnailUri) {
  return Guarded([&] {
    return GetThumbnailUriLocked(bstrOrginalUri, bstrSoftware, eSize, bExtractIfMissing, pbstrThumbnailUri);
  });
}

HRESULT CKVThumbnailIconStore::GetThumbnailUriLocked(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                                     VARIANT_BOOL bExtractIfMissing, BSTR* pbstrThumbnailUri) {
  HRESULT hr = IsEmpty(bstrOrginalUri) ? KV_E_INVALID_URI : S_OK;
  KV_CHECK_RETVAL(hr, pbstrThumbnailUri);
  if (FAILED(hr)) return hr;
  KV_CHECK_EXPR(hr, CheckStoreArguments(bstrSoftware, eSize));

  Lock lock(*this);
  std::wstring strThumbnailPath, strFailPath;
  const KVTHUMBNAIL_STATE eState = CheckThumbnailFiles(strThumbnailPath, strFailPath, UriText(bstrOrginalUri),
                                                       bstrSoftware, eSize, true, true);
  // When not extracting, or when a fail marker already reports FAILED, only a VALID thumbnail
  // succeeds; an OUTDATED one fails.
  if (!bExtractIfMissing || eState == KVTHUMBNAIL_STATE_FAILED) {
    hr = eState == KVTHUMBNAIL_STATE_VALID ? S_OK : E_FAIL;
  } else if (eState != KVTHUMBNAIL_STATE_VALID) {
    CComPtr<IStream> pStream;
    // Any other state but VALID is extracted again. bHandBack is false, so no stream comes back
    // and only the file written matters.
    hr = ExtractAndLoadThumbnailLocked(bstrOrginalUri, bstrSoftware, eSize, &pStream, false);
  }
  if (FAILED(hr)) {
    Log(LogSeverityInfo, kCategory, L"FAILED Get Thumbnail URI for %ls.", bstrOrginalUri);
    return hr;
  }
  // The path returned is the one CheckThumbnailFiles built for this size, which is the path the
  // extraction writes to.
  BSTR bstrPath = SysAllocStringLen(strThumbnailPath.data(), static_cast<UINT>(strThumbnailPath.size()));
  if (!bstrPath) return E_OUTOFMEMORY;
  *pbstrThumbnailUri = bstrPath;
  Log(LogSeverityInfo, kCategory, L"SUCCEEDED Get Thumbnail URI for %ls. URI: %ls", bstrOrginalUri, bstrPath);
  return S_OK;
}

HRESULT CKVThumbnailIconStore::LoadThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                             IStream** ppStream) {
  return Guarded([&] { return LoadThumbnailLocked(bstrOrginalUri, bstrSoftware, eSize, ppStream); });
}

HRESULT CKVThumbnailIconStore::LoadThumbnailLocked(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                                   IStream** ppStream) {
  Log(LogSeverityInfo, kCategory, L"LoadThumbnail URI %ls", Printable(bstrOrginalUri));
  HRESULT hr = S_OK;
  KV_CHECK_EXPR(hr, CheckStreamRequest(bstrOrginalUri, bstrSoftware, eSize, ppStream));

  Lock lock(*this);
  std::wstring strThumbnailPath, strFailPath;
  const KVTHUMBNAIL_STATE eState = CheckThumbnailFiles(strThumbnailPath, strFailPath, UriText(bstrOrginalUri),
                                                       bstrSoftware, eSize, true, true);
  // An out-of-date thumbnail is still handed out.
  if (eState != KVTHUMBNAIL_STATE_VALID && eState != KVTHUMBNAIL_STATE_OUTDATED) return E_FAIL;
  // The cache file is always a local file: it is opened directly.
  return CreateLocalFileSystemStream(strThumbnailPath.c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, ppStream);
}

HRESULT CKVThumbnailIconStore::ExtractAndLoadThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                                       IStream** ppStream) {
  return Guarded([&] { return ExtractAndLoadThumbnailLocked(bstrOrginalUri, bstrSoftware, eSize, ppStream); });
}

HRESULT CKVThumbnailIconStore::ExtractAndLoadThumbnailLocked(BSTR bstrOrginalUri, BSTR bstrSoftware,
                                                             KVTHUMBNAIL_SIZE eSize, IStream** ppStream,
                                                             bool bHandBack) {
  KV_PROFILE_SCOPE();
  Log(LogSeverityInfo, kCategory, L"ExtractAndLoadThumbnail URI %ls", Printable(bstrOrginalUri));
  HRESULT hr = S_OK;
  KV_CHECK_EXPR(hr, CheckStreamRequest(bstrOrginalUri, bstrSoftware, eSize, ppStream));

  Lock lock(*this);
  // A missing extractor is not a state of the file, so no fail marker is written.
  if (!m_pExtractor) {
    Log(LogSeverityFatal, kCategory, L"Tumbnailstore not found");
    return E_UNEXPECTED;
  }
  // A failed extraction is logged like any checked call, then recorded as a
  // fail marker below.
  CComPtr<IStream> pExtracted;
  // A format word of 0 sets none of the flag bits, so the shell is not asked.
  const HRESULT hrExtract = m_pExtractor->ExtractThumbnail(bstrOrginalUri, nullptr, static_cast<LONG>(eSize), 0,
                                                           &pExtracted);
  // The failure is only logged; a stream may still have come back and is decoded below.
  if (FAILED(hrExtract)) {
    KVRuntimeLogger::LogFailedStep(
        kCategory, std::source_location::current(), hrExtract, L"call",
        L"m_pExtractor->ExtractThumbnail(bstrOrginalUri, NULL, static_cast<LONG>(eSize), 0, &pStream)");
  }
  KVPicturePtr pImage;
  if (pExtracted) {
    if (FAILED(CheckGdiPlus())) return E_FAIL;
    pImage = GDIPlusHelper::LoadPictureFromStream(pExtracted);
    // The extracted stream is released as soon as it is decoded, before any disk work.
    pExtracted.Release();
    if (SUCCEEDED(hrExtract) && !pImage) Log(LogSeverityError, kCategory, L"ERROR: pointer pImage is null");
  }

  const LPCWSTR pszUri = UriText(bstrOrginalUri);
  std::wstring strPath;
  if (!pImage) {
    Log(LogSeverityWarning, kCategory, L"It was not possible to extract a thumbnail from : %ls", bstrOrginalUri);
    // A fail marker says that the file itself cannot be thumbnailed.
    if (IsFaultOfTheSurroundings(hrExtract) || !SourceIsReadable(pszUri)) {
      return FAILED(hrExtract) ? hrExtract : E_FAIL;
    }
    if (!BuildThumbnailPathFileName(strPath, pszUri, bstrSoftware, CKVThumbnailStoreUtils::SizeKeyFail, true)) {
      Log(LogSeverityError, kCategory, L"It was not possible to create a fail thumbnail path : %ls", bstrOrginalUri);
    } else if (m_pEmptyImage) {
      // Cleaning runs before the write, so the new file is not evicted by it.
      CleanThumbnailCache(bstrSoftware);
      // The marker's own result is ignored; the call returns E_FAIL whether or not it was written.
      WriteAccounted(strPath, bstrSoftware,
                     [&] { return CKVThumbnailStoreUtils::SaveFailMarker(strPath, m_pEmptyImage); });
    }
    return E_FAIL;
  }
  if (!BuildThumbnailPathFileName(strPath, pszUri, bstrSoftware, eSize, true)) {
    Log(LogSeverityError, kCategory, L"It was not possible to create a thumbnail path : %ls", bstrOrginalUri);
    return E_FAIL;
  }
  CleanThumbnailCache(bstrSoftware);
  CComPtr<IStream> pSaved;
  // Only when bHandBack is set does SaveThumbnail hand a stream back; otherwise *ppStream receives
  // null on success.
  IStream** ppSaved = bHandBack ? &pSaved : nullptr;
  hr = WriteAccounted(strPath, bstrSoftware,
                      [&] { return CKVThumbnailStoreUtils::SaveThumbnail(strPath, std::move(pImage), ppSaved); });
  if (FAILED(hr)) return hr;
  *ppStream = pSaved.Detach();
  return S_OK;
}

HRESULT CKVThumbnailIconStore::SaveThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                             IStream* pStream) {
  return Guarded([&] { return SaveThumbnailLocked(bstrOrginalUri, bstrSoftware, eSize, pStream); });
}

HRESULT CKVThumbnailIconStore::SaveThumbnailLocked(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                                   IStream* pStream) {
  Log(LogSeverityInfo, kCategory, L"SaveThumbnail URI %ls", Printable(bstrOrginalUri));
  HRESULT hr = S_OK;
  // This method takes a stream in, so it has no out pointer to clear.
  KV_CHECK_POINTER(hr, pStream);
  if (IsEmpty(bstrOrginalUri)) return KV_E_INVALID_URI;
  KV_CHECK_EXPR(hr, CheckStoreArguments(bstrSoftware, eSize));

  Lock lock(*this);
  std::wstring strPath;
  // bCreate is true: saving for a new software name creates its store.
  if (!BuildThumbnailPathFileName(strPath, UriText(bstrOrginalUri), bstrSoftware, eSize, true)) return E_FAIL;
  if (FAILED(CheckGdiPlus())) return E_FAIL;
  KVPicturePtr pImage = GDIPlusHelper::LoadPictureFromStream(pStream, KVVips::DecodeRoute::CoverArt);
  return WriteAccounted(strPath, bstrSoftware,
                        [&] { return CKVThumbnailStoreUtils::SaveThumbnail(strPath, std::move(pImage), nullptr); });
}

HRESULT CKVThumbnailIconStore::DeleteThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                               LONG* /*plReserved*/) {
  return Guarded([&] { return DeleteThumbnailLocked(bstrOrginalUri, bstrSoftware, eSize); });
}

HRESULT CKVThumbnailIconStore::DeleteThumbnailLocked(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize) {
  Log(LogSeverityInfo, kCategory, L"DeleteThumbnail URI %ls", Printable(bstrOrginalUri));
  HRESULT hr = S_OK;
  KV_CHECK_EXPR(hr, CheckStoreArguments(bstrSoftware, eSize));

  Lock lock(*this);
  const LPCWSTR pszUri = UriText(bstrOrginalUri);
  std::wstring strPath;
  // Paths longer than MAX_PATH are refused, and no store is created for an unknown name.
  if (!BuildThumbnailPathFileName(strPath, pszUri, bstrSoftware, eSize, false) || strPath.size() > MAX_PATH) {
    return E_FAIL;
  }
  LONGLONG i64Size = CKVThumbnailStoreUtils::GetFileSize(strPath);
  bool bNotFound = false;
  bool bDeleted = CKVThumbnailStoreUtils::DeleteFile(strPath, bNotFound);
  // With no thumbnail of this size, the URI's fail marker is deleted instead.
  if (!bDeleted && bNotFound) {
    Log(LogSeverityInfo, kCategory, L"File %ls not found, delete any failed thumbnails.", strPath.c_str());
    std::wstring strFailPath;
    if (BuildThumbnailPathFileName(strFailPath, pszUri, bstrSoftware, CKVThumbnailStoreUtils::SizeKeyFail, false) &&
        strFailPath.size() <= MAX_PATH) {
      i64Size = CKVThumbnailStoreUtils::GetFileSize(strFailPath);
      bDeleted = CKVThumbnailStoreUtils::DeleteFile(strFailPath, bNotFound);
    }
  }
  // Only a delete that failed for a reason other than a missing file is an error; finding neither
  // file gives S_OK.
  if (!bDeleted && !bNotFound) return E_FAIL;
  // The store shrinks by the size of whichever file was deleted.
  AdjustStoreSize(bstrSoftware, bDeleted ? -i64Size : 0);
  return S_OK;
}
