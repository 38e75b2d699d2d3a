// The part the component's stream classes share: the multi-threaded object
// root, the aggregated free-threaded marshaler (so a stream can be handed to
// any thread without a proxy), the QueryInterface table (IUnknown,
// ISequentialStream, IStream, IMarshal) and the copy loop of CopyTo.
// The object lock is never taken by a stream method: one stream must not be
// used by two threads at the same time.
#pragma once

#include "platform/com/Com.h"

class CKVFStreamBase : public CComObjectRootEx, public IStream {
 public:
  // Aggregates the free-threaded marshaler.
  HRESULT FinalConstruct();
  // Releases the marshaler.
  void FinalRelease();
  HRESULT InternalQueryInterface(REFIID riid, void** ppv);

 protected:
  // Totals of one CopyTo.
  struct SCopyTotals {
    ULONGLONG ullRead = 0;
    ULONGLONG ullWritten = 0;
  };
  static constexpr ULONG kCopyChunk = 16384;

  // Copies up to cb bytes from this stream's position to pstm in rounds of
  // kCopyChunk bytes. Stops when cb is done, a read gives fewer bytes than
  // asked, or a write takes fewer than it was given. A failed read or write
  // ends the copy and is returned; otherwise S_OK. The caller judges the
  // totals.
  HRESULT CopyRounds(IStream* pstm, ULONGLONG cb, SCopyTotals& totals);

 private:
  CComPtr<IUnknown> m_pUnkMarshaler;
};
