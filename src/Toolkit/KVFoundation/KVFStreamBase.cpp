/*
 * Gives every stream of the component the same construction, interface lookup and CopyTo loop.
 * FinalConstruct aggregates the free-threaded marshaler, InternalQueryInterface falls back to it
 * for IMarshal alone, and CopyRounds moves bytes through a stack buffer using the derived class's
 * Read and the target's Write.
 */
#include "Toolkit/KVFoundation/KVFStreamBase.h"

#include <algorithm>

HRESULT CKVFStreamBase::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(static_cast<IStream*>(this), &m_pUnkMarshaler);
}

void CKVFStreamBase::FinalRelease() { m_pUnkMarshaler.Release(); }

HRESULT CKVFStreamBase::InternalQueryInterface(REFIID riid, void** ppv) {
  HRESULT hr = QueryInterfaceFor<IStream, ISequentialStream>(this, riid, ppv);
  if (hr == E_NOINTERFACE && riid == IID_IMarshal && m_pUnkMarshaler) {
    hr = m_pUnkMarshaler->QueryInterface(riid, ppv);
  }
  return hr;
}

HRESULT CKVFStreamBase::CopyRounds(IStream* pstm, ULONGLONG cb, SCopyTotals& totals) {
  BYTE buffer[kCopyChunk];
  while (cb > 0) {
    // Example: cb 40000 reads in asks of 16384, 16384 and then 7232 bytes.
    const ULONG cbAsk = static_cast<ULONG>(std::min<ULONGLONG>(cb, kCopyChunk));
    ULONG cbRead = 0;
    const HRESULT hrRead = Read(buffer, cbAsk, &cbRead);
    if (FAILED(hrRead)) return hrRead;
    totals.ullRead += cbRead;
    cb -= cbRead;
    if (cbRead > 0) {
      ULONG cbWritten = 0;
      const HRESULT hrWrite = pstm->Write(buffer, cbRead, &cbWritten);
      totals.ullWritten += std::min(cbWritten, cbRead);
      if (FAILED(hrWrite)) return hrWrite;
      if (cbWritten < cbRead) break;
    }
    if (cbRead < cbAsk) break;
  }
  return S_OK;
}
