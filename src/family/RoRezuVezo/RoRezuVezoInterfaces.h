// The interfaces between the component and the metadata library RoRezuVezo.
//
// They are plain abstract classes (no IUnknown): the component implements the
// receivers, key sets and containers, the library implements the handler and
// the MIME dictionary. Both modules are built by the same compiler, so the
// virtual slots below are the binary contract; keep their order.
//
// Keys are wide strings ("VUDA.MetaData.Title"); keys compare exactly and
// case-sensitively.
#pragma once

#include "platform/com/ComTypes.h"
#include "platform/com/Stream.h"

namespace RoRezuVezo {

// Width and height of a Dimension value.
struct SDimension {
  LONG cx;
  LONG cy;
};

// Type codes of a property value.
enum PROPERTY_VALUE_TYPE : DWORD {
  PVT_None = 0,
  PVT_String = 1,
  PVT_Long = 2,
  PVT_Dimension = 3,
  PVT_Boolean = 4,
  PVT_Double = 5,
  PVT_DateTime = 6,
  PVT_Int64 = 7,
  PVT_Bytes = 8,
};

// States of GetKeyAccessState.
enum KEY_ACCESS_STATE : LONG {
  KeyAccessStateAccessed = 0,
  KeyAccessStateNotAccessed = 1,
  KeyAccessStateUnknownKey = 2,
};

// Receives one string value; a null pointer counts as the empty string.
class IStringReceiver {
 public:
  virtual void Receive(const wchar_t* pszValue) = 0;

 protected:
  ~IStringReceiver() = default;
};

// Receives one binary value; (null, 0) for none.
class IBinaryReceiver {
 public:
  virtual void Receive(const BYTE* pData, ULONG cbSize) = 0;

 protected:
  ~IBinaryReceiver() = default;
};

// A read-only list of strings.
class IVoStringContainer {
 public:
  virtual ULONG GetCount() const = 0;
  // Null beyond the end.
  virtual const wchar_t* GetAt(ULONG nIndex) const = 0;
  virtual ~IVoStringContainer() = default;
};

// A list of distinct strings that answers whether it holds a string.
class IVoUniqueStringContainer : public IVoStringContainer {
 public:
  // Exact, case-sensitive comparison.
  virtual bool Contains(const wchar_t* pszValue) const = 0;
};

// A reference-counted map from keys to typed values. Getters read their own
// value field whatever the stored type and give the field's default for a
// missing key. "Reads" mark the value accessed while access tracking is on.
class IPropertyContainer {
 public:
  // S_OK, or E_FAIL when the count would reach 2147483647.
  virtual HRESULT AddRef() = 0;
  // S_OK; the last release destroys the object.
  virtual HRESULT Release() = 0;
  virtual bool HasProperty(const wchar_t* pszKey) = 0;
  virtual void GetString(const wchar_t* pszKey, IStringReceiver* pReceiver) = 0;
  virtual void GetBytes(const wchar_t* pszKey, IBinaryReceiver* pReceiver) = 0;
  virtual LONG GetLong(const wchar_t* pszKey) = 0;
  virtual SDimension GetDimension(const wchar_t* pszKey) = 0;
  virtual bool GetBoolean(const wchar_t* pszKey) = 0;
  virtual double GetDouble(const wchar_t* pszKey) = 0;
  virtual FILETIME GetDateTime(const wchar_t* pszKey) = 0;
  virtual LONGLONG GetInt64(const wchar_t* pszKey) = 0;
  // Setters replace the whole value stored under the key.
  virtual bool SetString(const wchar_t* pszKey, const wchar_t* pszValue) = 0;
  // False when the key or the data pointer is null.
  virtual bool SetBytes(const wchar_t* pszKey, const BYTE* pData, ULONG cbSize) = 0;
  virtual bool SetLong(const wchar_t* pszKey, LONG lValue) = 0;
  virtual bool SetDimension(const wchar_t* pszKey, const SDimension* pValue) = 0;
  virtual bool SetBoolean(const wchar_t* pszKey, bool bValue) = 0;
  virtual bool SetDouble(const wchar_t* pszKey, double dblValue) = 0;
  virtual bool SetDateTime(const wchar_t* pszKey, const FILETIME* pValue) = 0;
  virtual bool SetInt64(const wchar_t* pszKey, const LONGLONG* pValue) = 0;
  // Removing a missing key is no error.
  virtual HRESULT Remove(const wchar_t* pszKey) = 0;
  virtual HRESULT Clear() = 0;
  virtual ULONG GetCount() = 0;
  // The index-th key in key order; the empty string past the end.
  virtual void GetKeyAt(ULONG nIndex, IStringReceiver* pReceiver) = 0;
  // The index-th value as text.
  virtual void GetValueTextAt(ULONG nIndex, IStringReceiver* pReceiver) = 0;
  virtual void ResetAccessed() = 0;
  // Returns the flag.
  virtual bool SetAccessTracking(bool bTrack) = 0;
  // The known keys that are present and accessed (or not): one buffer of wide
  // characters, each key NUL-terminated, length in bytes. Not called when
  // there is none.
  virtual void ReportAccessedKeys(IBinaryReceiver* pReceiver) = 0;
  virtual void ReportUnaccessedKeys(IBinaryReceiver* pReceiver) = 0;
  // KEY_ACCESS_STATE of a key; E_POINTER for a null state pointer.
  virtual HRESULT GetKeyAccessState(const wchar_t* pszKey, LONG* plState) = 0;

 protected:
  virtual ~IPropertyContainer() = default;
};

// The metadata of one media file: a general property container and one
// property container per stream.
class IMetaDataContainer {
 public:
  virtual HRESULT AddRef() = 0;
  virtual HRESULT Release() = 0;
  // The general container with one added reference.
  virtual HRESULT GetGeneralMetaData(IPropertyContainer** ppContainer) = 0;
  virtual HRESULT GetStreamCount(LONG* plCount) = 0;
  // E_INVALIDARG when there is no such stream.
  virtual HRESULT GetStreamMetaData(LONG lIndex, IPropertyContainer** ppContainer) = 0;
  // Inserts an empty container before the stream at the index; a negative
  // index or one past the end appends.
  virtual HRESULT InsertStreamMetaData(LONG lIndex) = 0;
  virtual HRESULT RemoveStreamMetaData(LONG lIndex) = 0;
  virtual HRESULT Clear() = 0;

 protected:
  virtual ~IMetaDataContainer() = default;
};

// Reads a media stream's metadata into a metadata container.
class IMetaDataHandler {
 public:
  // pWantedKeys null asks for all keys. The stream is read from its start;
  // its position afterwards is undefined.
  virtual HRESULT ExtractMetaDataFromStream(const IVoUniqueStringContainer* pWantedKeys, IStream* pStream,
                                            IMetaDataContainer* pContainer) = 0;

 protected:
  ~IMetaDataHandler() = default;
};

// MIME types of content, and their comparison.
class IMimeTypeDictionary {
 public:
  // The MIME-type candidates of the stream's content, most likely first, or
  // null when the content is not recognised. The caller deletes the list.
  // The stream is read from its start and left at its start.
  virtual IVoStringContainer* GetMimeTypesFromStream(IStream* pStream) = 0;
  // Greater than 0 when both texts name the same type (aliases included).
  virtual LONG CompareMimeTypes(const wchar_t* pszFirst, const wchar_t* pszSecond) = 0;

 protected:
  ~IMimeTypeDictionary() = default;
};

// The library's codes (interface facility).
// The content is of no kind the library reads.
inline constexpr HRESULT RRV_E_UNSUPPORTED_FORMAT = static_cast<HRESULT>(0x80040201u);
// The content claims a known kind but cannot be read as it.
inline constexpr HRESULT RRV_E_CORRUPT_DATA = static_cast<HRESULT>(0x80040202u);

// The library's exports, looked up by these names.
using PFN_GetMetaDataHandler2 = IMetaDataHandler* (*)();
using PFN_ReleaseMetaDataHandler2 = void (*)(IMetaDataHandler*);
using PFN_GetMimeTypeDictionary = IMimeTypeDictionary* (*)();

inline constexpr const char* kGetMetaDataHandler2 = "GetMetaDataHandler2";
inline constexpr const char* kReleaseMetaDataHandler2 = "ReleaseMetaDataHandler2";
inline constexpr const char* kGetMimeTypeDictionary = "GetMimeTypeDictionary";
// The library's file name.
inline constexpr const char* kLibraryFileName = "libRoRezuVezo.so";

}  // namespace RoRezuVezo
