/*
 * Converts a method's arguments between memory and the RPC wire format, following the SRpcMethod
 * descriptors in parameter order. On the client, MarshalRequest writes in-values and a presence
 * flag for each pointer parameter, and UnmarshalReply later fills the caller's out-pointers. On
 * the server, a CRpcArguments object reads the request into its own slots, exposes them as the
 * argument array for the call, and MarshalReply writes the out-values back. Both sides skip the
 * same parameters, those the client passed a null pointer for, so the reply carries values only
 * for out-parameters the caller asked for. Interface pointers travel as marshalled references,
 * typed by the method's IID parameter.
 */
#include "platform/com/rpc/RpcArguments.h"

#include <cstring>

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/Marshal.h"
#include "platform/com/rpc/RpcByteStream.h"
#include "platform/com/rpc/RpcFrame.h"

namespace {

// Widths of the values in memory; WriteValue and ReadValue choose the wire size from them, and
// FreeValue and MarshalRequest clear that many bytes.
std::size_t SizeOf(ERpcType type) {
  switch (type) {
    case ERpcType::kLong:
    case ERpcType::kEnum32:
      return 4;
    case ERpcType::kEnum16:
    case ERpcType::kVariantBool:
      return 2;
    case ERpcType::kBstr:
      return sizeof(BSTR);
    case ERpcType::kStream:
      return sizeof(IStream*);
    case ERpcType::kDouble:
      return 8;
    case ERpcType::kIid:
      return sizeof(IID);
    case ERpcType::kInterface:
      return sizeof(IUnknown*);
  }
  return 0;
}

// The index of the method's kIid parameter, or cParams when it has none.
std::size_t IidIndex(const SRpcMethod& method) {
  // Only the first kIid parameter counts; it gives the interface type of every kInterface
  // out-parameter of the method.
  for (std::size_t i = 0; i < method.cParams; ++i) {
    if (method.pParams[i].type == ERpcType::kIid) return i;
  }
  return method.cParams;
}

// An interface out-parameter: the object exported for the caller, its
// reference written as a block (present 1), or present 0 for a null one.
HRESULT WriteInterface(IUnknown* pUnk, const IID* piid, CRpcWriter* pWriter) {
  pWriter->PutU16(pUnk ? 1 : 0);
  if (!pUnk) return S_OK;
  // Without an IID parameter the object's interface is unknown, so a non-null interface cannot be
  // sent.
  if (!piid) return RPC_E_SERVER_CANTMARSHAL_DATA;
  CComPtr<IStream> stream;
  HRESULT hr = CRpcByteStream::Create({}, &stream);
  // MSHLFLAGS_NORMAL, since the reference is to be unmarshalled once, by the client reading the
  // reply.
  if (SUCCEEDED(hr)) hr = CoMarshalInterface(stream, *piid, pUnk, MSHCTX_LOCAL, nullptr, MSHLFLAGS_NORMAL);
  if (FAILED(hr)) return hr;
  STATSTG stat{};
  hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  std::vector<std::uint8_t> bytes(stat.cbSize.QuadPart);
  LARGE_INTEGER zero{};
  ULONG cbRead = 0;
  // Marshalling leaves the position after the written reference, so the stream is rewound before
  // its bytes are copied into the block.
  hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(hr)) hr = stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &cbRead);
  if (FAILED(hr)) return hr;
  pWriter->PutBlock(bytes.data(), cbRead);
  return S_OK;
}

// Reads an interface out-parameter into *ppv: a proxy of the object (the
// object itself when it lives in this process). The unmarshalling's own
// code (E_ACCESSDENIED, RPC_E_DISCONNECTED) when it fails.
HRESULT ReadInterface(CRpcReader* pReader, const IID* piid, void** ppv) {
  std::uint16_t present = 0;
  // A flag other than 0 or 1 counts as unreadable data.
  if (!pReader->GetU16(&present) || present > 1) return RPC_E_CLIENT_CANTUNMARSHAL_DATA;
  if (!present) return S_OK;
  const std::uint8_t* pData = nullptr;
  std::uint32_t cb = 0;
  if (!piid || !pReader->GetBlock(&pData, &cb)) return RPC_E_CLIENT_CANTUNMARSHAL_DATA;
  CComPtr<IStream> stream;
  HRESULT hr = CRpcByteStream::Create(std::vector<std::uint8_t>(pData, pData + cb), &stream);
  if (SUCCEEDED(hr)) hr = CoUnmarshalInterface(stream, *piid, ppv);
  return hr;
}

// Every direction other than kIn travels as a pointer: the request carries a presence flag instead
// of a value.
bool IsPointerSlot(ERpcDirection direction) { return direction != ERpcDirection::kIn; }

// The bytes of a stream from its position to its end; the position is left
// where it was.
HRESULT ReadStream(IStream* pStream, std::vector<std::uint8_t>* pBytes) {
  ULARGE_INTEGER start{};
  LARGE_INTEGER zero{};
  // The starting position is recorded so that the final seek can restore it after reading to the
  // end.
  HRESULT hr = pStream->Seek(zero, STREAM_SEEK_CUR, &start);
  if (FAILED(hr)) return hr;
  std::uint8_t chunk[65536];
  for (;;) {
    ULONG cbRead = 0;
    hr = pStream->Read(chunk, sizeof(chunk), &cbRead);
    if (FAILED(hr)) return hr;
    pBytes->insert(pBytes->end(), chunk, chunk + cbRead);
    // The size is checked after each 64 KiB chunk, so a stream larger than kMaxPayload fails
    // before the request is sent.
    if (pBytes->size() > RpcFrame::kMaxPayload) return RPC_E_CLIENT_CANTMARSHAL_DATA;
    // Bytes read together with S_FALSE are appended before the loop stops.
    if (cbRead == 0 || hr == S_FALSE) break;
  }
  LARGE_INTEGER back{};
  back.QuadPart = static_cast<LONGLONG>(start.QuadPart);
  return pStream->Seek(back, STREAM_SEEK_SET, nullptr);
}

HRESULT WriteValue(ERpcType type, const void* pValue, CRpcWriter* pWriter) {
  if (type == ERpcType::kBstr) {
    const BSTR bstr = *static_cast<const BSTR*>(pValue);
    // A null BSTR is written with length 0; ReadString yields a null BSTR when GetString reports
    // no string.
    pWriter->PutString(bstr, bstr ? SysStringLen(bstr) : 0);
  } else if (type == ERpcType::kStream) {
    IStream* pStream = *static_cast<IStream* const*>(pValue);
    pWriter->PutU16(pStream ? 1 : 0);
    if (!pStream) return S_OK;
    std::vector<std::uint8_t> bytes;
    const HRESULT hr = ReadStream(pStream, &bytes);
    if (FAILED(hr)) return hr;
    pWriter->PutBlock(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  } else if (type == ERpcType::kIid) {
    pWriter->PutGuid(*static_cast<const IID*>(pValue));
  } else if (SizeOf(type) == 8) {
    // memcpy moves the raw bits, so a double crosses unchanged and each width is read from the
    // value's storage whatever its declared type.
    std::uint64_t value = 0;
    std::memcpy(&value, pValue, 8);
    pWriter->PutU64(value);
  } else if (SizeOf(type) == 4) {
    std::uint32_t value = 0;
    std::memcpy(&value, pValue, 4);
    pWriter->PutU32(value);
  } else {
    std::uint16_t value = 0;
    std::memcpy(&value, pValue, 2);
    pWriter->PutU16(value);
  }
  return S_OK;
}

bool ReadString(CRpcReader* pReader, void* pValue) {
  std::optional<std::wstring> text;
  if (!pReader->GetString(&text)) return false;
  BSTR bstr = nullptr;
  if (text) {
    // A BSTR is allocated only when a string was sent; a failed allocation counts as unreadable
    // data.
    bstr = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
    if (!bstr) return false;
  }
  *static_cast<BSTR*>(pValue) = bstr;
  return true;
}

bool ReadStreamValue(CRpcReader* pReader, void* pValue) {
  std::uint16_t present = 0;
  if (!pReader->GetU16(&present) || present > 1) return false;
  if (!present) return true;
  const std::uint8_t* pData = nullptr;
  std::uint32_t cb = 0;
  if (!pReader->GetBlock(&pData, &cb)) return false;
  // The receiver gets a fresh stream holding the sent bytes, created straight into the pointer at
  // pValue.
  return SUCCEEDED(CRpcByteStream::Create(std::vector<std::uint8_t>(pData, pData + cb), static_cast<IStream**>(pValue)));
}

bool ReadValue(ERpcType type, CRpcReader* pReader, void* pValue) {
  if (type == ERpcType::kBstr) return ReadString(pReader, pValue);
  if (type == ERpcType::kStream) return ReadStreamValue(pReader, pValue);
  if (type == ERpcType::kIid) return pReader->GetGuid(static_cast<IID*>(pValue));
  if (SizeOf(type) == 8) {
    std::uint64_t value = 0;
    if (!pReader->GetU64(&value)) return false;
    std::memcpy(pValue, &value, 8);
    return true;
  }
  if (SizeOf(type) == 4) {
    std::uint32_t value = 0;
    if (!pReader->GetU32(&value)) return false;
    std::memcpy(pValue, &value, 4);
    return true;
  }
  std::uint16_t value = 0;
  if (!pReader->GetU16(&value)) return false;
  std::memcpy(pValue, &value, 2);
  return true;
}

void FreeValue(ERpcType type, void* pValue) {
  if (type == ERpcType::kBstr) SysFreeString(*static_cast<BSTR*>(pValue));
  if (type == ERpcType::kStream && *static_cast<IStream**>(pValue)) (*static_cast<IStream**>(pValue))->Release();
  if (type == ERpcType::kInterface && *static_cast<IUnknown**>(pValue)) (*static_cast<IUnknown**>(pValue))->Release();
  // Zeroed after release, so the value left behind is null or zero.
  std::memset(pValue, 0, SizeOf(type));
}

// The caller's out-pointer of parameter i (null when the caller passed none).
void* OutPointer(void* const* ppArgs, std::size_t i) { return *static_cast<void* const*>(ppArgs[i]); }

}  // namespace

HRESULT CRpcArguments::MarshalRequest(const SRpcMethod& method, void* const* ppArgs, CRpcWriter* pWriter) {
  for (std::size_t i = 0; i < method.cParams; ++i) {
    const SRpcParam& param = method.pParams[i];
    if (!IsPointerSlot(param.direction)) {
      const HRESULT hr = WriteValue(param.type, ppArgs[i], pWriter);
      if (FAILED(hr)) return hr;
      continue;
    }
    void* pOut = OutPointer(ppArgs, i);
    // The flag tells the server whether to supply this value; the reply later carries only those
    // sent with flag 1.
    pWriter->PutU16(pOut ? 1 : 0);
    // A kOut target is zeroed first, so ClearOut after a failed reply finds empty values in
    // targets not yet read.
    if (pOut && param.direction == ERpcDirection::kOut) std::memset(pOut, 0, SizeOf(param.type));
  }
  return S_OK;
}

HRESULT CRpcArguments::UnmarshalReply(const SRpcMethod& method, void* const* ppArgs, CRpcReader* pReader) {
  const std::size_t iIid = IidIndex(method);
  // For the kIid in-parameter, ppArgs points straight at the IID value.
  const IID* piid = iIid < method.cParams ? static_cast<const IID*>(ppArgs[iIid]) : nullptr;
  for (std::size_t i = 0; i < method.cParams; ++i) {
    const SRpcParam& param = method.pParams[i];
    // Only kOut pointers receive reply data, matching MarshalReply, which writes nothing for other
    // directions or for null targets.
    void* pOut = param.direction == ERpcDirection::kOut ? OutPointer(ppArgs, i) : nullptr;
    if (pOut && param.type == ERpcType::kInterface) {
      const HRESULT hr = ReadInterface(pReader, piid, static_cast<void**>(pOut));
      if (FAILED(hr)) {
        ClearOut(method, ppArgs);
        return hr;
      }
      continue;
    }
    if (pOut && !ReadValue(param.type, pReader, pOut)) {
      ClearOut(method, ppArgs);
      return RPC_E_CLIENT_CANTUNMARSHAL_DATA;
    }
  }
  // Bytes left over mean the reply does not match the method, and everything read so far is
  // released.
  if (pReader->AtEnd()) return S_OK;
  ClearOut(method, ppArgs);
  return RPC_E_CLIENT_CANTUNMARSHAL_DATA;
}

void CRpcArguments::ClearOut(const SRpcMethod& method, void* const* ppArgs) {
  for (std::size_t i = 0; i < method.cParams; ++i) {
    const SRpcParam& param = method.pParams[i];
    void* pOut = param.direction == ERpcDirection::kOut ? OutPointer(ppArgs, i) : nullptr;
    if (pOut) FreeValue(param.type, pOut);
  }
}

// One slot per parameter; m_args has one more entry than there are parameters, left null.
CRpcArguments::CRpcArguments(const SRpcMethod& method)
    : m_method(method), m_slots(method.cParams), m_args(method.cParams + 1, nullptr) {}

// The slots own what they hold: received strings and streams, and interfaces the called method
// returned into them.
CRpcArguments::~CRpcArguments() {
  for (SSlot& slot : m_slots) {
    SysFreeString(slot.bstr);
    if (slot.pStream) slot.pStream->Release();
    if (slot.pUnk) slot.pUnk->Release();
  }
}

void* CRpcArguments::ValueOf(SSlot& slot, ERpcType type) {
  switch (type) {
    case ERpcType::kBstr:
      return &slot.bstr;
    case ERpcType::kStream:
      return &slot.pStream;
    case ERpcType::kLong:
    case ERpcType::kEnum32:
      return &slot.l;
    case ERpcType::kEnum16:
    case ERpcType::kVariantBool:
      return &slot.s;
    case ERpcType::kDouble:
      return &slot.d;
    case ERpcType::kIid:
      return &slot.iid;
    case ERpcType::kInterface:
      return &slot.pUnk;
  }
  return nullptr;
}

const IID* CRpcArguments::InterfaceIid() const {
  const std::size_t i = IidIndex(m_method);
  return i < m_method.cParams ? &m_slots[i].iid : nullptr;
}

bool CRpcArguments::UnmarshalRequest(CRpcReader* pReader) {
  for (std::size_t i = 0; i < m_method.cParams; ++i) {
    const SRpcParam& param = m_method.pParams[i];
    SSlot& slot = m_slots[i];
    void* pValue = ValueOf(slot, param.type);
    if (!IsPointerSlot(param.direction)) {
      if (!ReadValue(param.type, pReader, pValue)) return false;
      // In-parameters are passed to the method as pointers to their slot values.
      m_args[i] = pValue;
      continue;
    }
    std::uint16_t present = 0;
    if (!pReader->GetU16(&present) || present > 1) return false;
    // For a pointer parameter the method receives &slot.pOut, which points to the slot's storage,
    // or to null when the client passed none, mirroring the client's pointer to a pointer.
    slot.pOut = present ? pValue : nullptr;
    m_args[i] = &slot.pOut;
  }
  // Trailing bytes fail the request.
  return pReader->AtEnd();
}

HRESULT CRpcArguments::MarshalReply(CRpcWriter* pWriter) {
  for (std::size_t i = 0; i < m_method.cParams; ++i) {
    const SRpcParam& param = m_method.pParams[i];
    if (param.direction != ERpcDirection::kOut || !m_slots[i].pOut) continue;
    // Interface results go through WriteInterface with the IID the client sent; other types are
    // written from the slot the method filled.
    const HRESULT hr = param.type == ERpcType::kInterface ? WriteInterface(m_slots[i].pUnk, InterfaceIid(), pWriter)
                                                          : WriteValue(param.type, m_slots[i].pOut, pWriter);
    // Every failure is reported as RPC_E_SERVER_CANTMARSHAL_DATA, in place of the underlying code.
    if (FAILED(hr)) return RPC_E_SERVER_CANTMARSHAL_DATA;
  }
  return S_OK;
}
