// The Windows Media Format runtime as the component calls it: a synchronous
// reader opened over a stream, and the attributes of the ASF header it read.
//
// On this platform the runtime is its own module, libwmvcore.so, which reads
// ASF headers with TagLib. The interfaces hold only the operations the
// component calls; their ids are this platform's own. Attribute names and
// string values are wide strings of this platform (wchar_t).
#pragma once

#include "platform/com/Com.h"
#include "platform/com/WinError.h"

// The type of an attribute's value and the layout of its bytes.
enum WMT_ATTR_DATATYPE : int {
  WMT_TYPE_DWORD = 0,   // 4 bytes
  WMT_TYPE_STRING = 1,  // wide characters ending with a NUL
  WMT_TYPE_BINARY = 2,  // the bytes as the file stores them
  WMT_TYPE_BOOL = 3,    // a 4-byte BOOL
  WMT_TYPE_QWORD = 4,   // 8 bytes
  WMT_TYPE_WORD = 5,    // 2 bytes
  WMT_TYPE_GUID = 6,    // a GUID, 16 bytes
};

// The collection the Windows media library files an item under.
inline constexpr const wchar_t g_wszWMWMCollectionID[] = L"WM/WMCollectionID";

// A buffer too small for what a call would write; the needed size is given
// back all the same.
inline constexpr HRESULT WMF_E_BUFFER_TOO_SMALL = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
// Content that is not an ASF file, or whose header cannot be read.
inline constexpr HRESULT WMF_E_INVALID_DATA = HRESULT_FROM_WIN32(13);  // ERROR_INVALID_DATA

inline constexpr IID IID_IWMSyncReader{0x63ab3ef9, 0xd336, 0x447c, {0xb1, 0xce, 0x44, 0xe2, 0xb3, 0x5f, 0x23, 0x03}};
inline constexpr IID IID_IWMHeaderInfo3{0xa6e408db, 0xca2c, 0x4d5b, {0x8d, 0x93, 0xb5, 0xfd, 0xc4, 0x11, 0xd6, 0x84}};

// The synchronous reader. Its header information (IWMHeaderInfo3) is had by
// QueryInterface.
struct IWMSyncReader : IUnknown {
  static constexpr const IID& kIID = IID_IWMSyncReader;
  // Reads the ASF header of the content from the stream's start; the stream
  // is not kept. A second call reads the new content in place of the first.
  // WMF_E_INVALID_DATA when the content is not ASF.
  virtual HRESULT OpenStream(IStream* pStream) = 0;

 protected:
  ~IWMSyncReader() = default;
};

// The attributes of the header the reader opened, per stream number (0 for
// the whole file). Both calls fail with E_UNEXPECTED before OpenStream.
struct IWMHeaderInfo3 : IUnknown {
  static constexpr const IID& kIID = IID_IWMHeaderInfo3;
  // The indices of the stream's attributes named pwszName, of the language
  // *pwLangIndex (any language when pwLangIndex is null). Without pwIndices
  // only *pwCount is set; with it, *pwCount is the buffer's size on entry
  // (WMF_E_BUFFER_TOO_SMALL when the indices do not fit) and their number on
  // return.
  virtual HRESULT GetAttributeIndices(WORD wStreamNum, LPCWSTR pwszName, WORD* pwLangIndex, WORD* pwIndices,
                                      WORD* pwCount) = 0;
  // One attribute by its index. *pwNameLen is the name's length in
  // characters and *pdwDataLength the value's in bytes: on entry the sizes of
  // pwszName and pValue, when those are given, and on return what the
  // attribute needs (the name counts its NUL). A null pwszName or pValue only
  // asks for the size. E_INVALIDARG for an index the stream does not have.
  virtual HRESULT GetAttributeByIndexEx(WORD wStreamNum, WORD wIndex, LPWSTR pwszName, WORD* pwNameLen,
                                        WMT_ATTR_DATATYPE* pType, WORD* pwLangIndex, BYTE* pValue,
                                        DWORD* pdwDataLength) = 0;

 protected:
  ~IWMHeaderInfo3() = default;
};

// What the module exports: a new reader with one reference. The certificate
// and rights are those of protected content, which is not read here.
using PFN_WMCreateSyncReader = HRESULT (*)(IUnknown* pUnkCert, DWORD dwRights, IWMSyncReader** ppSyncReader);
inline constexpr const char kWMCreateSyncReaderName[] = "WMCreateSyncReader";
inline constexpr const char kWMVCoreModuleFileName[] = "libwmvcore.so";
