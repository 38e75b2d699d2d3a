// The desktop shell's namespace as the component uses it: folders parse
// display names into item id lists and hand out extraction objects for their
// items; a shell item made from a path makes images of it. On this platform
// the namespace is the file system, thumbnails come from the desktop's
// thumbnailers and icons from its icon theme.
//
// The objects live in the shell module (libShell32.so), opened at the first
// call below; the module also exports SHCreateItemFromParsingName, which
// callers look up in it by name.
#pragma once

#include <cstddef>

#include "platform/com/ComTypes.h"
#include "platform/com/Unknown.h"
#include "platform/gdiplus/GdiHandles.h"

using HWND = void*;
struct IBindCtx;

// An item id list: SHITEMIDs one after another, ended by one whose cb is 0.
// Here a list holds one id whose bytes are the item's path in UTF-8 (absolute
// from the desktop, a name from a folder). Lists come from the shell
// allocator.
struct SHITEMID {
  USHORT cb;  // the whole id's size, cb included
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_RELATIVE = ITEMIDLIST*;

struct SIZE {
  LONG cx;
  LONG cy;
};

inline constexpr IID IID_IMalloc{0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellFolder{0x000214E6, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IExtractIconW{0x000214FA, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IExtractImage{0xBB2E617C, 0x0920, 0x11D1, {0x9A, 0x0B, 0x00, 0xC0, 0x4F, 0xC2, 0xD6, 0xC1}};
inline constexpr IID IID_IShellItem{0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};
inline constexpr IID IID_IShellItemImageFactory{
    0xBCC18B79, 0xBA16, 0x442F, {0x80, 0xC4, 0x8A, 0x59, 0xC3, 0x0C, 0x46, 0x3B}};

// The shell allocator: the task allocator.
struct IMalloc : IUnknown {
  static constexpr const IID& kIID = IID_IMalloc;
  virtual void* Alloc(std::size_t cb) = 0;
  virtual void Free(void* pv) = 0;

 protected:
  ~IMalloc() = default;
};

struct IShellFolder : IUnknown {
  static constexpr const IID& kIID = IID_IShellFolder;
  // The id list of a display name: an absolute path from the desktop, a
  // name in the folder from a folder. pchEaten and pdwAttributes may be null.
  virtual HRESULT ParseDisplayName(HWND hwnd, IBindCtx* pbc, LPWSTR pszDisplayName, ULONG* pchEaten,
                                   PIDLIST_RELATIVE* ppidl, ULONG* pdwAttributes) = 0;
  // The folder that an id list names, as riid (IShellFolder).
  virtual HRESULT BindToObject(LPCITEMIDLIST pidl, IBindCtx* pbc, REFIID riid, void** ppv) = 0;
  // An object for cidl items of the folder (here exactly one): IExtractImage
  // or IExtractIconW.
  virtual HRESULT GetUIObjectOf(HWND hwndOwner, UINT cidl, LPCITEMIDLIST* apidl, REFIID riid, UINT* rgfReserved,
                                void** ppv) = 0;

 protected:
  ~IShellFolder() = default;
};

inline constexpr DWORD IEIT_PRIORITY_NORMAL = 0x10000000;
inline constexpr DWORD IEIFLAG_SCREEN = 0x0200;

struct IExtractImage : IUnknown {
  static constexpr const IID& kIID = IID_IExtractImage;
  // Where the picture comes from (the item's path) and the size to make.
  virtual HRESULT GetLocation(LPWSTR pszPathBuffer, DWORD cch, DWORD* pdwPriority, const SIZE* prgSize,
                              DWORD dwRecClrDepth, DWORD* pdwFlags) = 0;
  // The thumbnail, fitted into the size GetLocation was given.
  virtual HRESULT Extract(HBITMAP* phBmpThumbnail) = 0;

 protected:
  ~IExtractImage() = default;
};

inline constexpr UINT GIL_FORSHELL = 0x0002;

struct IExtractIconW : IUnknown {
  static constexpr const IID& kIID = IID_IExtractIconW;
  // The icon file of the item's type; piIndex is always 0 here.
  virtual HRESULT GetIconLocation(UINT uFlags, LPWSTR pszIconFile, UINT cchMax, int* piIndex, UINT* pwFlags) = 0;
  // The icon of that file at LOWORD(nIconSize) pixels (the large one); a
  // small one is never made.
  virtual HRESULT Extract(LPCWSTR pszFile, UINT nIconIndex, HICON* phiconLarge, HICON* phiconSmall,
                          UINT nIconSize) = 0;

 protected:
  ~IExtractIconW() = default;
};
using IExtractIcon = IExtractIconW;

struct IShellItem : IUnknown {
  static constexpr const IID& kIID = IID_IShellItem;

 protected:
  ~IShellItem() = default;
};

enum SIIGBF : int {
  SIIGBF_RESIZETOFIT = 0x00,
  SIIGBF_BIGGERSIZEOK = 0x01,
  SIIGBF_MEMORYONLY = 0x02,
  SIIGBF_ICONONLY = 0x04,
  SIIGBF_THUMBNAILONLY = 0x08,
  SIIGBF_INCACHEONLY = 0x10,
};

struct IShellItemImageFactory : IUnknown {
  static constexpr const IID& kIID = IID_IShellItemImageFactory;
  // The item's thumbnail (else, unless SIIGBF_THUMBNAILONLY, its icon) fitted
  // into size; SIIGBF_ICONONLY gives the icon only.
  virtual HRESULT GetImage(SIZE size, int flags, HBITMAP* phbm) = 0;

 protected:
  ~IShellItemImageFactory() = default;
};

// The shell item of an absolute path, as riid (IShellItem).
using PFN_SHCreateItemFromParsingName = HRESULT (*)(LPCWSTR pszPath, IBindCtx* pbc, REFIID riid, void** ppv);
inline constexpr const char kShellModuleFileName[] = "libShell32.so";

HRESULT SHGetMalloc(IMalloc** ppMalloc);
HRESULT SHGetDesktopFolder(IShellFolder** ppshf);

// What the shell module exports for the two calls above.
using PFN_KVShellGetMalloc = HRESULT (*)(IMalloc** ppMalloc);
using PFN_KVShellGetDesktopFolder = HRESULT (*)(IShellFolder** ppshf);
inline constexpr const char kShellGetMallocName[] = "KVShellGetMalloc";
inline constexpr const char kShellGetDesktopFolderName[] = "KVShellGetDesktopFolder";
inline constexpr const char kShellCreateItemName[] = "SHCreateItemFromParsingName";
