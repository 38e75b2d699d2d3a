// The factories through which the component obtains its streams: memory
// streams, and streams on URIs (local files directly, anything else through
// the data-services component).
#pragma once

#include "platform/com/Com.h"

// Open flags of KVFCreateStreamOnUri; the bit values are fixed.
inline constexpr DWORD KVF_CREATESTREAM_READ = 0x001;
inline constexpr DWORD KVF_CREATESTREAM_WRITE = 0x002;
// Create the file, emptying an existing one; without it the file must exist.
inline constexpr DWORD KVF_CREATESTREAM_CREATE = 0x004;
inline constexpr DWORD KVF_CREATESTREAM_SHARE_READ = 0x008;
inline constexpr DWORD KVF_CREATESTREAM_SHARE_WRITE = 0x010;
inline constexpr DWORD KVF_CREATESTREAM_SHARE_DELETE = 0x020;
inline constexpr DWORD KVF_CREATESTREAM_DELETE_ON_CLOSE = 0x040;
inline constexpr DWORD KVF_CREATESTREAM_TEMPORARY = 0x080;
// Sequential-scan hint; without it the random-access hint is given.
inline constexpr DWORD KVF_CREATESTREAM_SEQUENTIAL = 0x100;
inline constexpr DWORD KVF_CREATESTREAM_WRITE_THROUGH = 0x200;
// Open a symbolic link itself rather than its target.
inline constexpr DWORD KVF_CREATESTREAM_OPEN_REPARSE_POINT = 0x400;
// Read, sharing read and delete: what the component passes everywhere.
inline constexpr DWORD KVF_CREATESTREAM_DEFAULT_READABLE =
    KVF_CREATESTREAM_READ | KVF_CREATESTREAM_SHARE_READ | KVF_CREATESTREAM_SHARE_DELETE;

// With pData: a stream holding a copy of cbSize bytes, position 0. Without: an
// empty stream with room reserved for cbSize bytes. E_POINTER without
// ppStream; STG_E_MEDIUMFULL for data of 4 GiB or more.
HRESULT KVFCreateMemoryStream(const void* pData, ULONGLONG cbSize, IStream** ppStream);

// A stream on a URI or a plain local path. File URIs and paths open the local
// file; other URIs are asked of the data-services factory (pFactory when it is
// one, else a new one), which hands it out through ppFactory when given.
// E_INVALIDARG for a null or empty URI or flags without read and write;
// E_POINTER without ppStream.
HRESULT KVFCreateStreamOnUri(const wchar_t* pszUri, DWORD dwFlags, IStream** ppStream, IUnknown* pFactory = nullptr,
                             IUnknown** ppFactory = nullptr);

// A file stream opened on pszPath with the flags above.
HRESULT CreateLocalFileSystemStream(const wchar_t* pszPath, DWORD dwFlags, IStream** ppStream);
