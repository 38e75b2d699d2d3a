// CKVThumbnailStoreUtils: the file-level rules of the thumbnail store. Where a
// store lives, how its size folders are made, how a source URI becomes a
// cache file name, how a thumbnail is written, how sizes are measured, how a
// file is stamped as used and how the least recently used files are evicted.
//
// The operations are stateless functions over paths; the store object holds
// all state and serialises its callers. Two stores (or two processes) sharing
// a folder may race on its files: a file that vanishes while one of them
// measures or evicts is simply missed.
//
// File times carry the bookkeeping of a cache file:
// - the creation stamp says when the file was written and is compared with
//   the source's last change (see GetSourceFileInfo). It is the file's birth
//   time (statx STATX_BTIME) where the file system keeps one; a rewrite
//   replaces the file (written beside it, then renamed), so it starts anew.
//   Where the file system keeps no birth time, the change time stands in; a
//   touch then renews it too, so on such a file system a thumbnail that is
//   used after its source changed reads as current again until the source
//   changes once more.
// - the last-write time says when the file was written or last used; eviction
//   removes the files with the oldest last-write time first.
// Times are compared at their full (nanosecond) resolution.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "KVPicture.h"
#include "logger/TracedMember.h"
#include "platform/com/ComTypes.h"
#include "platform/com/Stream.h"

// A point in time of a file, at nanosecond resolution.
using KVFileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// One store: its root folder, its size folders and the bytes it holds.
struct STHUMBNAILSTORE {
  STHUMBNAILSTORE();
  STHUMBNAILSTORE(const STHUMBNAILSTORE&) = delete;
  STHUMBNAILSTORE& operator=(const STHUMBNAILSTORE&) = delete;

  // Size key (0 fail markers, 64, 128, 256) to folder path with a trailing
  // separator.
  std::map<LONG, std::wstring> m_mapSizeFolders;
  // The store's root folder; empty until resolved.
  KVRuntimeLogger::TracedMember<std::wstring> m_strRootPath;
  // Bytes held by the store; -1 until measured.
  KVRuntimeLogger::TracedMember<LONGLONG> m_i64StoreSize;
};

class CKVThumbnailStoreUtils {
 public:
  // Size key of the fail markers' folder.
  static constexpr LONG SizeKeyFail = 0;

  // The times and size of a file.
  struct SFileInfo {
    KVFileTime creation;
    KVFileTime lastWrite;
    KVFileTime statusChange;
    LONGLONG i64Size = 0;
  };

  // Resolves the store's root (the product family's per-user folder, then
  // pszSoftware and ".thumblocal", or ".thumbnails" without a software name),
  // creates it with its four size folders and fills store's size folders.
  // strRoot receives the root without a trailing separator.
  static bool BuildStoreFolders(std::wstring& strRoot, STHUMBNAILSTORE& store, LPCWSTR pszSoftware);

  // True when strName can name a private store: one plain folder name, not
  // "." or "..", without a separator or a NUL.
  static bool IsPlainFolderName(std::wstring_view strName);

  // The cache file name of a URI: the lower-case hexadecimal MD5 of the URI
  // text's UTF-8 bytes, then ".jpeg". Empty for an empty URI.
  static std::wstring MakeThumbnailFileName(std::wstring_view strUri);

  // Writes pImage to strPath as JPEG of quality 90. The file appears whole or
  // not at all: it is written beside the target and renamed into place. With
  // ppStream, the image also comes back JPEG-encoded in a memory stream.
  static HRESULT SaveThumbnail(const std::wstring& strPath, KVPicturePtr pImage, IStream** ppStream);

  // Writes the whole content of pContent (from its start) to strPath, whole
  // or not at all, as SaveThumbnail does.
  static HRESULT SaveFailMarker(const std::wstring& strPath, IStream* pContent);

  // The bytes of the files below a folder, not following symbolic links; -1
  // when the folder cannot be listed.
  static LONGLONG GetFolderSize(const std::wstring& strPath);
  // The size of a file (a symbolic link is not followed); 0 when not found.
  static LONGLONG GetFileSize(const std::wstring& strPath);

  // The times of a regular file of a store; a symbolic link is not followed.
  // False when there is no such file.
  static bool GetStoreFileInfo(const std::wstring& strPath, SFileInfo& info);
  // The times of a source file (symbolic links are followed). A source last
  // changed at the later of its modification and status-change times: a file
  // replaced by a copy that kept an older modification time (cp -p, rsync -t,
  // an unpacked archive) was still renamed or written into place just now.
  static bool GetSourceFileInfo(const std::wstring& strPath, SFileInfo& info);
  // Sets the file's last-write time to now; creation and access times stay.
  static void TouchFile(const std::wstring& strPath);

  // Deletes the entries of a folder whose names match the shell pattern.
  static void DeleteMatchingFiles(const std::wstring& strFolder, LPCWSTR pszPattern);
  // Deletes the folder's files, oldest last-write time first, until the bytes
  // deleted reach i64Budget (one file may overshoot it). Files below the top
  // level are not touched. Returns the bytes deleted.
  static LONGLONG DeleteLastModifedFiles(const std::wstring& strFolder, LONGLONG i64Budget);
  // Deletes one file; true when it was deleted, false with bNotFound set when
  // there was none.
  static bool DeleteFile(const std::wstring& strPath, bool& bNotFound);

  // Wide paths are UTF-8 on the file system.
  static std::string ToFileSystemPath(std::wstring_view strPath);
};
