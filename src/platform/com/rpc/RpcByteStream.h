// A stream over bytes in memory: what an IStream argument becomes in the
// process that receives it, since streams travel by value.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/com/Stream.h"

class KV_COM_API CRpcByteStream final : public IStream {
 public:
  // A stream holding bytes, positioned at its start.
  static HRESULT Create(std::vector<std::uint8_t> bytes, IStream** ppStream);
  // All bytes of any stream, from its start.
  static HRESULT Contents(IStream* pStream, std::vector<std::uint8_t>* pBytes);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override;

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  HRESULT Clone(IStream** ppstm) override;

 private:
  explicit CRpcByteStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  ~CRpcByteStream() = default;

  std::atomic<ULONG> m_cRef{1};
  std::mutex m_lock;
  std::vector<std::uint8_t> m_bytes;
  std::uint64_t m_position = 0;
};
