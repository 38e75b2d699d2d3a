// The interfaces of the family's data-services component: the URI access
// factory, the accessors it hands out by name, and the string list that the
// object-metadata accessor takes. Their identifiers are this component's own.
#pragma once

#include "platform/com/Com.h"

// Accessor names understood by IVUDAUriAccessFactory::OpenUriAs.
inline constexpr const wchar_t* VUDA_ACCESSOR_CREATESTREAM = L"VUDA.Accessor.CreateStream";
inline constexpr const wchar_t* VUDA_ACCESSOR_STREAM = L"VUDA.Accessor.Stream";
inline constexpr const wchar_t* VUDA_ACCESSOR_BASICINFO = L"VUDA.Accessor.BasicInfo";
inline constexpr const wchar_t* VUDA_ACCESSOR_GETOBJECTMEDIATYPE = L"VUDA.Accessor.GetObjectMediaType";
inline constexpr const wchar_t* VUDA_ACCESSOR_GETOBJECTMETADATA = L"VUDA.Accessor.GetObjectMetaData";

// Access modes of the stream accessors (read 1, write 2, both 3) and their
// share modes (share read 1, share write 2).
inline constexpr DWORD VUDA_ACCESS_READ = 1;
inline constexpr DWORD VUDA_ACCESS_WRITE = 2;
inline constexpr DWORD VUDA_SHARE_READ = 1;
inline constexpr DWORD VUDA_SHARE_WRITE = 2;

// Mode of GetObjectMediaType: the media type in its textual form.
inline constexpr LONG VUDA_MEDIATYPE_TEXT = 1;
// Mode of GetObjectMetaData: extract from the object when nothing is cached.
inline constexpr LONG GetMetaDataExtractFromObjectIfNotCached = 2;

inline constexpr IID IID_IVUDAUriAccessFactory{0x6350e579, 0xb1bf, 0x4269, {0xbd, 0x57, 0x61, 0x5d, 0x81, 0x1a, 0x69, 0x32}};
inline constexpr IID IID_IVUDAReadStreamAccessor{0x82a67e5f, 0x2029, 0x44b9, {0xb4, 0x82, 0xdb, 0xcf, 0x92, 0xa1, 0x83, 0x55}};
inline constexpr IID IID_IVUDAWriteStreamAccessor{0x935bb454, 0x8720, 0x4223, {0xa5, 0x48, 0x2e, 0xe6, 0xf7, 0x60, 0xe4, 0x90}};
inline constexpr IID IID_IVUDABasicInfoAccessor{0x98be4db9, 0xfdeb, 0x4276, {0x96, 0x9d, 0x00, 0x22, 0x3a, 0x19, 0xfc, 0x4a}};
inline constexpr IID IID_IVUDAMediaTypeAccessor{0xc46a961f, 0xdfc6, 0x4740, {0xad, 0x3a, 0x5b, 0xc3, 0xe8, 0xbd, 0x77, 0xdb}};
inline constexpr IID IID_IVUDAObjectMetaDataAccessor{0x24987622, 0x7411, 0x45c9, {0xa2, 0xee, 0x48, 0xed, 0x90, 0x40, 0x26, 0x8e}};
inline constexpr IID IID_IVUDAObjectMetaData{0xf029c6ee, 0xa72f, 0x4f91, {0xac, 0xae, 0xcc, 0xb6, 0x73, 0x58, 0x64, 0xec}};
inline constexpr IID IID_IVUDAPropertyContainer{0xf256db19, 0xb879, 0x42f2, {0x81, 0x91, 0x0a, 0x27, 0xdc, 0x8c, 0xf5, 0xed}};
inline constexpr IID IID_IKVCFStringList{0x2408c10a, 0x1ded, 0x4264, {0xb5, 0x88, 0x57, 0x1f, 0xde, 0x48, 0xd2, 0x9c}};
inline constexpr IID IID_IKVCFConstStringList{0xee118262, 0x4897, 0x408f, {0xbc, 0x2c, 0x31, 0xdf, 0x6e, 0xdb, 0xd6, 0xfb}};

// The factory: hands out the accessor of the given name for a URI, as an
// object in the VARIANT (VT_UNKNOWN or VT_DISPATCH).
struct IVUDAUriAccessFactory : IUnknown {
  static constexpr const IID& kIID = IID_IVUDAUriAccessFactory;
  virtual HRESULT OpenUriAs(BSTR bstrUri, BSTR bstrAccessor, VARIANT* pvAccessor) = 0;

 protected:
  ~IVUDAUriAccessFactory() = default;
};

// "VUDA.Accessor.CreateStream", readable side: CreateStream opens an IStream
// on the URI with an access mode (VUDA_ACCESS_*) and a share mode (VUDA_SHARE_*).
struct IVUDAReadStreamAccessor : IUnknown {
  static constexpr const IID& kIID = IID_IVUDAReadStreamAccessor;
  virtual HRESULT GetUri(BSTR* pbstrUri) = 0;
  virtual HRESULT CreateStream(DWORD dwAccessMode, DWORD dwShareMode, IStream** ppStream) = 0;

 protected:
  ~IVUDAReadStreamAccessor() = default;
};

// "VUDA.Accessor.CreateStream", writable side; same operations.
struct IVUDAWriteStreamAccessor : IUnknown {
  static constexpr const IID& kIID = IID_IVUDAWriteStreamAccessor;
  virtual HRESULT GetUri(BSTR* pbstrUri) = 0;
  virtual HRESULT CreateStream(DWORD dwAccessMode, DWORD dwShareMode, IStream** ppStream) = 0;

 protected:
  ~IVUDAWriteStreamAccessor() = default;
};

// "VUDA.Accessor.BasicInfo": the object's creation, last-write and
// last-access times, 100 ns units since 1601.
struct IVUDABasicInfoAccessor : IUnknown {
  static constexpr const IID& kIID = IID_IVUDABasicInfoAccessor;
  virtual HRESULT GetFileTimes(ULONGLONG* pullCreation, ULONGLONG* pullLastWrite, ULONGLONG* pullLastAccess) = 0;

 protected:
  ~IVUDABasicInfoAccessor() = default;
};

// "VUDA.Accessor.GetObjectMediaType": with VUDA_MEDIATYPE_TEXT the media type
// in its textual form ("CONTAINER.<name>{<stream>,...}").
struct IVUDAMediaTypeAccessor : IUnknown {
  static constexpr const IID& kIID = IID_IVUDAMediaTypeAccessor;
  virtual HRESULT GetObjectMediaType(LONG lMode, BSTR* pbstrMediaType) = 0;

 protected:
  ~IVUDAMediaTypeAccessor() = default;
};

// A read-only list of keys.
struct IKVCFConstStringList : IUnknown {
  static constexpr const IID& kIID = IID_IKVCFConstStringList;
  virtual HRESULT GetCount(ULONG* pulCount) = 0;
  // E_INVALIDARG beyond the end.
  virtual HRESULT GetAt(ULONG ulIndex, BSTR* pbstrValue) = 0;

 protected:
  ~IKVCFConstStringList() = default;
};

// The growable key list ("KVCFStringList").
struct IKVCFStringList : IUnknown {
  static constexpr const IID& kIID = IID_IKVCFStringList;
  virtual HRESULT Add(LPCWSTR pszValue) = 0;
  virtual HRESULT GetConstAccessor(IKVCFConstStringList** ppList) = 0;

 protected:
  ~IKVCFStringList() = default;
};

// Properties of an object, read by key.
struct IVUDAPropertyContainer : IUnknown {
  static constexpr const IID& kIID = IID_IVUDAPropertyContainer;
  virtual HRESULT GetString(LPCWSTR pszKey, BSTR* pbstrValue) = 0;

 protected:
  ~IVUDAPropertyContainer() = default;
};

// The metadata of an object: its general properties.
struct IVUDAObjectMetaData : IUnknown {
  static constexpr const IID& kIID = IID_IVUDAObjectMetaData;
  virtual HRESULT GetGeneralMetaData(IVUDAPropertyContainer** ppContainer) = 0;

 protected:
  ~IVUDAObjectMetaData() = default;
};

// "VUDA.Accessor.GetObjectMetaData": the metadata of the object for the
// requested keys.
struct IVUDAObjectMetaDataAccessor : IUnknown {
  static constexpr const IID& kIID = IID_IVUDAObjectMetaDataAccessor;
  virtual HRESULT GetObjectMetaData(LONG lMode, IKVCFConstStringList* pKeys, IVUDAObjectMetaData** ppMetaData) = 0;

 protected:
  ~IVUDAObjectMetaDataAccessor() = default;
};
