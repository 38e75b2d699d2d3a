/*
 * Makes a thumbnail or icon of a local file through the platform shell, on a worker thread that
 * initialises COM as a single-threaded apartment. Prepare splits the file URI into folder, file
 * name and path inside the shared SShellWork. The worker runs DoExtract, which stores a bitmap or
 * icon handle in that same work object. ExtractThumbnail waits a bounded time and then TakePicture
 * turns the handle into a GDI+ bitmap and frees it. DoExtract prefers the item image factory, then
 * IExtractImage, then IExtractIcon.
 */
#include "KVThumbnailExtractorShell.h"

#include <dlfcn.h>

#include <cwchar>
#include <memory>
#include <source_location>
#include <string>

#include "Toolkit/KVFoundation/KVFUri.h"
#include "logger/KVCheckedSteps.h"
#include "logger/KVProfiledScope.h"
#include "logger/KVRuntimeLoggerAPI.h"
#include "platform/com/ComPtr.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/shell/ShellNamespace.h"
#include "platform/shell/ShellPath.h"
#include "platform/system/ProcessInfo.h"

using namespace KVRuntimeLogger;

namespace {

// Logging category for every message written here.
constexpr LPCWSTR kCategory = L"KVThumbnailStore";
// The largest image the shell item route asks for.
constexpr LONG kMaxItemImageSize = 256;
// Capacity in characters of the location buffer passed to IExtractImage::GetLocation.
constexpr size_t kMaxLocationChars = 1000;

// Item id lists, freed with the shell allocator they came from.
class CItemIdListHolder {
 public:
  // The allocator is borrowed, not owned, so the CComPtr that holds it must outlive this holder.
  explicit CItemIdListHolder(IMalloc* pMalloc) : m_pMalloc(pMalloc) {}
  ~CItemIdListHolder() {
    if (m_pidl && m_pMalloc) m_pMalloc->Free(m_pidl);
  }
  CItemIdListHolder(const CItemIdListHolder&) = delete;
  CItemIdListHolder& operator=(const CItemIdListHolder&) = delete;
  // The slot that ParseDisplayName fills; the holder then frees whatever it receives.
  PIDLIST_RELATIVE* Out() { return &m_pidl; }
  LPCITEMIDLIST Get() const { return m_pidl; }

 private:
  IMalloc* m_pMalloc;
  PIDLIST_RELATIVE m_pidl = nullptr;
};

// std::unique_ptr skips the deleter for a null handle, so dlclose only ever sees a module that
// actually opened.
struct SLibraryCloser {
  void operator()(void* hModule) const { dlclose(hModule); }
};
using LibraryHandle = std::unique_ptr<void, SLibraryCloser>;

// The shell module, opened next to the module that holds this code.
LibraryHandle LoadShellLibrary() {
  // The address of this function identifies the loaded module, whose folder is tried first.
  const std::string strFolder = FolderOfPath(GetModulePath(reinterpret_cast<const void*>(&LoadShellLibrary)));
  void* hModule = dlopen((strFolder + kShellModuleFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  // Falls back to the loader's normal search by bare file name.
  if (!hModule) hModule = dlopen(kShellModuleFileName, RTLD_NOW | RTLD_LOCAL);
  return LibraryHandle(hModule);
}

// Logs a failed shell call whose result is only reported and does not end the extraction.
void LogFailedExpression(HRESULT hr, LPCWSTR pszText, const std::source_location& where) {
  LogFailedStep(kCategory, where, hr, L"expression", pszText);
}

// The item's image factory through the shell item of the full path; the
// factory stays null when the platform or the item refuses.
HRESULT GetImageFactory(const wchar_t* pszFullPath, CComPtr<IShellItemImageFactory>& pFactory) {
  // The handle closes when this function returns, whatever the outcome.
  LibraryHandle hShell = LoadShellLibrary();
  // A missing module or entry point is not an error: S_OK with a null factory lets DoExtract fall
  // back to the older interfaces.
  if (!hShell) return S_OK;
  auto pfnCreate = reinterpret_cast<PFN_SHCreateItemFromParsingName>(dlsym(hShell.get(), kShellCreateItemName));
  if (!pfnCreate) return S_OK;
  CComPtr<IShellItem> pItem;
  HRESULT hr = pfnCreate(pszFullPath, nullptr, IID_IShellItem, reinterpret_cast<void**>(&pItem));
  if (SUCCEEDED(hr) && !pItem) hr = E_POINTER;
  if (FAILED(hr)) return hr;
  pItem->QueryInterface(IID_IShellItemImageFactory, reinterpret_cast<void**>(&pFactory));
  return S_OK;
}

HRESULT ExtractWithImageFactory(CKVThumbnailExtractorShell::SShellWork& work, IShellItemImageFactory* pFactory) {
  // Nothing is asked for when both kinds are refused, so the handles stay null.
  if (!work.m_bAllowIcons && !work.m_bAllowThumbnails) return S_OK;
  // The side is capped at 256; for example, 512 gives 256 and 96 stays 96.
  const LONG lSide = std::min<LONG>(work.m_eThumbSize, kMaxItemImageSize);
  const SIZE size{lSide, lSide};
  int flags = 0;
  // With one kind refused, the flag limits the factory to the other; with both allowed, flags
  // stays 0.
  if (!work.m_bAllowIcons) flags = SIIGBF_THUMBNAILONLY;
  if (!work.m_bAllowThumbnails) flags = SIIGBF_ICONONLY;
  return pFactory->GetImage(size, flags, &work.m_hExtrBitmap);
}

HRESULT ExtractWithExtractImage(CKVThumbnailExtractorShell::SShellWork& work, IExtractImage* pExtract) {
  wchar_t wszLocation[kMaxLocationChars] = {};
  DWORD dwPriority = IEIT_PRIORITY_NORMAL;
  const SIZE size{work.m_eThumbSize, work.m_eThumbSize};
  DWORD dwFlags = IEIFLAG_SCREEN;
  // The requested size and a 32-bit colour depth are passed here; E_PENDING is tolerated, and any
  // other failure ends this route.
  HRESULT hr = pExtract->GetLocation(wszLocation, kMaxLocationChars, &dwPriority, &size, 32, &dwFlags);
  if (hr == E_PENDING) {
    Log(LogSeverityInfo, kCategory,
        L"GetLocation returned E_PENDING, continuing anyways as this only indicates that the object is a free "
        L"threaded object");
  } else if (FAILED(hr)) {
    return hr;
  }
  Log(LogSeverityInfo, kCategory, L"Shell reported URI: %ls", wszLocation);
  // The bitmap handle lands in the work object; TakePicture or the destructor frees it.
  return pExtract->Extract(&work.m_hExtrBitmap);
}

HRESULT ExtractWithExtractIcon(CKVThumbnailExtractorShell::SShellWork& work, IExtractIcon* pExtractIcon) {
  HRESULT hr = S_OK;
  wchar_t wszIconFilePath[CKVThumbnailExtractorShell::kMaxPathChars] = {};
  int iIndex = 0;
  UINT uiFlags = 0;
  hr = pExtractIcon->GetIconLocation(GIL_FORSHELL, wszIconFilePath, CKVThumbnailExtractorShell::kMaxPathChars, &iIndex,
                                     &uiFlags);
  if (hr == E_PENDING) {
    Log(LogSeverityInfo, kCategory,
        L"GetIconLocation returned E_PENDING, continuing anyways as this only indicates that the object is a free "
        L"threaded object");
  } else if (FAILED(hr)) {
    LogFailedStep(kCategory, std::source_location::current(), hr, L"call",
                  L"pExtractIcon->GetIconLocation(GIL_FORSHELL, wszIconFilePath, ARRAYSIZE(wszIconFilePath), &iIndex, "
                  L"&uiFlags)");
    return hr;
  }
  Log(LogSeverityInfo, kCategory, L"Shell reported URI for Icon: %ls,  Index: %d", wszIconFilePath, iIndex);
  // Only the large icon is requested, with eThumbSize as its size; the small-icon pointer is NULL.
  KV_CHECK_CALL(hr, pExtractIcon->Extract(wszIconFilePath, iIndex, &work.m_hExtrIcon, NULL,
                                          (UINT)work.m_eThumbSize));
  return hr;
}

}  // namespace

// The runnable is bound to this object, so the worker thread calls RunDoExtract on it after
// initialising COM apartment-threaded.
CKVThumbnailExtractorShell::SShellWork::SShellWork()
    : m_runnable(this, &SShellWork::RunDoExtract, COINIT_APARTMENTTHREADED) {}

// Frees handles that TakePicture never collected, for example after a timed-out call.
CKVThumbnailExtractorShell::SShellWork::~SShellWork() {
  if (m_hExtrBitmap) DeleteObject(m_hExtrBitmap);
  if (m_hExtrIcon) DestroyIcon(m_hExtrIcon);
}

// DoExtract's HRESULT is dropped; success is judged afterwards by whether a handle was stored.
DWORD CKVThumbnailExtractorShell::SShellWork::RunDoExtract() {
  DoExtract(*this);
  return 0;
}

// The thread receives the runnable that lives inside the shared work object, so that object is
// created first in the list.
CKVThumbnailExtractorShell::CKVThumbnailExtractorShell()
    : m_pWork(std::make_shared<SShellWork>()), m_thread(&m_pWork->m_runnable, "Thumbnail extract shell thread") {}

bool CKVThumbnailExtractorShell::Prepare(const std::wstring& wstrUri, LONG eThumbSize, bool bAllowIcons,
                                         bool bAllowThumbnails) {
  // Checks the raw text length before parsing, so an oversized URI is never parsed.
  if (wstrUri.size() >= kMaxFolderChars) return false;
  const std::unique_ptr<CKVFUri> pUri = CKVFUri::CreateFromText(wstrUri.c_str(), false);
  if (!pUri || !pUri->IsFileUrl()) return false;
  const std::wstring& strPath = pUri->get_LocalPath();
  if (strPath.empty() || strPath.size() >= kMaxFolderChars) return false;
  SShellWork& work = *m_pWork;
  // The length check above guarantees the path fits and stays terminated.
  std::wcsncpy(work.m_wszFolder, strPath.c_str(), kMaxFolderChars - 1);
  // Removes the last path component to leave the folder; false means there was nothing to remove.
  if (!PathRemoveFileSpecW(work.m_wszFolder)) return false;
  work.m_strFileName = PathFindFileNameW(strPath.c_str());
  work.m_bstrPath = strPath.c_str();
  if (!work.m_bstrPath) return false;
  work.m_eThumbSize = eThumbSize;
  work.m_bAllowIcons = bAllowIcons;
  work.m_bAllowThumbnails = bAllowThumbnails;
  return true;
}

// A bitmap is used in preference to an icon, and both handles are freed and cleared in every case,
// so the next extraction starts empty.
KVPicturePtr CKVThumbnailExtractorShell::TakePicture() {
  SShellWork& work = *m_pWork;
  KVPicturePtr picture;
  if (work.m_hExtrBitmap) {
    picture.reset(Gdiplus::Bitmap::FromHBITMAP(work.m_hExtrBitmap, nullptr));
  } else if (work.m_hExtrIcon) {
    picture.reset(Gdiplus::Bitmap::FromHICON(work.m_hExtrIcon));
  }
  if (work.m_hExtrBitmap) DeleteObject(work.m_hExtrBitmap);
  if (work.m_hExtrIcon) DestroyIcon(work.m_hExtrIcon);
  work.m_hExtrBitmap = nullptr;
  work.m_hExtrIcon = nullptr;
  // A bitmap that GDI+ could not build reports a failed status and is dropped.
  if (picture && picture->GetLastStatus() != Gdiplus::Ok) picture.reset();
  return picture;
}

KVExtractStatus CKVThumbnailExtractorShell::ExtractThumbnail(const std::wstring& wstrUri,
                                                              const MetaData::CMediaTypeInfo& /*mediaType*/,
                                                              LONG eThumbSize, KVTHUMBNAIL_EXTRACT_SOURCE* peSource,
                                                              KVPicturePtr& picture, bool bAllowIcons,
                                                              bool bAllowThumbnails) {
  KV_PROFILE_SCOPE(L"CKVThumbnailExtractorShell::ExtractThumbnail");
  KVExtractStatus eStatus = KVExtractStatusFailed;
  // Without a successful Prepare no thread starts and the status stays Failed.
  if (Prepare(wstrUri, eThumbSize, bAllowIcons, bAllowThumbnails) && m_thread.Start(m_pWork)) {
    if (m_thread.Wait(kWorkerWaitMs)) {
      KVPicturePtr shellPicture = TakePicture();
      if (shellPicture) {
        picture = shellPicture;
        eStatus = KVExtractStatusSucceeded;
      }
    } else {
      // The worker keeps its own state alive and frees it when it ends.
      Log(LogSeverityWarning, kCategory, L"The shell did not answer for %ls within %u ms", wstrUri.c_str(),
          static_cast<unsigned>(kWorkerWaitMs));
    }
  }
  // The source is reported as the shell whether or not a picture was produced.
  if (peSource) *peSource = KVTHUMBNAIL_EXTRACT_SOURCE_SHELL;
  return eStatus;
}

HRESULT CKVThumbnailExtractorShell::DoExtract(SShellWork& work) {
  HRESULT hr = S_OK;
  CComPtr<IMalloc> pMalloc;
  CComPtr<IShellFolder> pDesktop, pShellWorkDir;
  hr = SHGetMalloc(&pMalloc);
  if (SUCCEEDED(hr)) hr = SHGetDesktopFolder(&pDesktop);
  if (SUCCEEDED(hr) && !pDesktop) hr = E_POINTER;
  // Declared after pMalloc so they are destroyed before the allocator is released; if SHGetMalloc
  // failed, both hold null and free nothing.
  CItemIdListHolder pidlFolder(pMalloc), pidlURL(pMalloc);
  // Each step runs only while every earlier step succeeded, and the first failure is kept in hr.
  if (SUCCEEDED(hr)) hr = pDesktop->ParseDisplayName(nullptr, nullptr, work.m_wszFolder, nullptr, pidlFolder.Out(), nullptr);
  if (SUCCEEDED(hr)) {
    hr = pDesktop->BindToObject(pidlFolder.Get(), nullptr, IID_IShellFolder, reinterpret_cast<void**>(&pShellWorkDir));
  }
  if (SUCCEEDED(hr) && !pShellWorkDir) hr = E_POINTER;
  if (SUCCEEDED(hr)) {
    // A copy, because ParseDisplayName takes a writable buffer.
    std::wstring strName = work.m_strFileName;
    hr = pShellWorkDir->ParseDisplayName(nullptr, nullptr, strName.data(), nullptr, pidlURL.Out(), nullptr);
  }

  // The full path: the stored path is absolute, so appending it to the
  // folder gives the path itself; one that does not fit fails.
  wchar_t wszFullPath[kMaxPathChars] = {};
  std::wcsncpy(wszFullPath, work.m_wszFolder, kMaxPathChars - 1);
  if (!PathAppendW(wszFullPath, work.m_bstrPath.m_str) && SUCCEEDED(hr)) hr = E_FAIL;
  CComPtr<IShellItemImageFactory> pFactory;
  // GetImageFactory can succeed with a null factory, which selects the fallbacks below.
  if (SUCCEEDED(hr)) hr = GetImageFactory(wszFullPath, pFactory);
  if (FAILED(hr)) return hr;

  CComPtr<IExtractImage> pExtractImageURL;
  CComPtr<IExtractIcon> pExtractIcon;
  LPCITEMIDLIST pidlItem = pidlURL.Get();
  // The folder and item ids must have parsed, since every failure before this point has already
  // returned.
  HRESULT hrUi = pShellWorkDir->GetUIObjectOf(nullptr, 1, &pidlItem, IID_IExtractImage, nullptr,
                                              reinterpret_cast<void**>(&pExtractImageURL));
  if (FAILED(hrUi)) {
    LogFailedExpression(hrUi,
                        L"pShellWorkDir->GetUIObjectOf(NULL, 1, (LPCITEMIDLIST*)&pidlURL, __uuidof(IExtractImage), "
                        L"NULL, (void**)&pExtractImageURL)",
                        std::source_location::current());
  }
  // The icon interface is requested only when no image extractor was obtained.
  if (!pExtractImageURL) {
    hrUi = pShellWorkDir->GetUIObjectOf(nullptr, 1, &pidlItem, IID_IExtractIconW, nullptr,
                                        reinterpret_cast<void**>(&pExtractIcon));
    if (FAILED(hrUi)) {
      LogFailedExpression(hrUi,
                          L"pShellWorkDir->GetUIObjectOf(NULL, 1, (LPCITEMIDLIST*)&pidlURL, __uuidof(IExtractIcon), "
                          L"NULL, (void**)&pExtractIcon)",
                          std::source_location::current());
    }
  }
  // The factory, when present, is the only route taken, even if its call fails.
  if (pFactory) return ExtractWithImageFactory(work, pFactory);
  if (pExtractImageURL && work.m_bAllowThumbnails) return ExtractWithExtractImage(work, pExtractImageURL);
  if (pExtractIcon && work.m_bAllowIcons) return ExtractWithExtractIcon(work, pExtractIcon);
  // When no route applies, hr still holds success and both handles stay null, so TakePicture
  // yields no picture.
  return hr;
}
