// Desktop shell: a thumbnail (or, when allowed, an icon) of a local file from
// the desktop's thumbnailers and icon theme, made on a worker thread in a
// single-threaded apartment of its own while the caller waits.
//
// One object serves one extraction. What the worker reads and writes lives
// in SShellWork, shared with the worker thread: the caller waits a bounded
// time, and a worker that outlives the wait finishes on its own copy.
#pragma once

#include <memory>
#include <string>

#include "GDIPlusHelper.h"
#include "Helper/MediaTypeInfo.h"
#include "KVPicture.h"
#include "KVThumbnailTypes.h"
#include "Toolkit/KVFoundation/ComThreadRunnableAdapter.h"
#include "Toolkit/KVFoundation/WorkerThread.h"
#include "platform/com/ComBSTR.h"
#include "platform/gdiplus/GdiHandles.h"

class CKVThumbnailExtractorShell {
 public:
  // Characters of the folder buffer; a URI as long is refused.
  static constexpr size_t kMaxFolderChars = 1000;
  // Characters of the full path the worker builds.
  static constexpr size_t kMaxPathChars = 260;
  // How long the caller waits for the worker: the longest a thumbnailer may
  // run, with room for the icon that may follow it.
  static constexpr DWORD kWorkerWaitMs = 20000;

  // What the worker thread reads and writes.
  struct SShellWork {
    SShellWork();
    ~SShellWork();  // frees handles nobody took
    SShellWork(const SShellWork&) = delete;
    SShellWork& operator=(const SShellWork&) = delete;

    // The adapter's routine: the worker's result is dropped, only the
    // handles carry the outcome.
    DWORD RunDoExtract();

    HBITMAP m_hExtrBitmap = nullptr;
    HICON m_hExtrIcon = nullptr;
    wchar_t m_wszFolder[kMaxFolderChars] = {};
    std::wstring m_strFileName;
    CComBSTR m_bstrPath;
    LONG m_eThumbSize = 128;
    bool m_bAllowIcons = false;
    bool m_bAllowThumbnails = true;
    CComThreadRunnableAdapter<SShellWork> m_runnable;
  };

  CKVThumbnailExtractorShell();

  // KVExtractStatusSucceeded with the picture in picture, or
  // KVExtractStatusFailed; *peSource is KVTHUMBNAIL_EXTRACT_SOURCE_SHELL on
  // every path. The media type is not read.
  KVExtractStatus ExtractThumbnail(const std::wstring& wstrUri, const MetaData::CMediaTypeInfo& mediaType,
                                   LONG eThumbSize, KVTHUMBNAIL_EXTRACT_SOURCE* peSource, KVPicturePtr& picture,
                                   bool bAllowIcons, bool bAllowThumbnails);

  // The worker routine, on the worker thread inside its apartment.
  static HRESULT DoExtract(SShellWork& work);

 private:
  // Steps before the worker: the URI's local path split into folder and
  // file name; false when the URI does not qualify.
  bool Prepare(const std::wstring& wstrUri, LONG eThumbSize, bool bAllowIcons, bool bAllowThumbnails);
  // The picture the worker left, as a GDI+ bitmap; null when none.
  KVPicturePtr TakePicture();

  GDIPlusHelper::CGDIPlus m_gdiPlus;
  std::shared_ptr<SShellWork> m_pWork;
  CWorkerThread m_thread;
};
