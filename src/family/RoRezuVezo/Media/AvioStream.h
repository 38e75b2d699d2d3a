// An AVIOContext that reads an IStream, for libavformat.
#pragma once

#include <memory>

#include "platform/com/Stream.h"

struct AVIOContext;

namespace RoRezuVezo {

class CAvioStream {
 public:
  // Wraps the stream (not owned; it must outlive this object).
  HRESULT Open(IStream* pStream);
  AVIOContext* Get() const { return m_pContext.get(); }
  // The failure of the last stream read that failed, else S_OK.
  HRESULT GetStreamError() const { return m_hrStreamError; }

 private:
  static int ReadPacket(void* pOpaque, unsigned char* pBuffer, int cbBuffer);
  static std::int64_t Seek(void* pOpaque, std::int64_t llOffset, int iWhence);

  struct SContextDeleter {
    void operator()(AVIOContext* pContext) const;
  };

  IStream* m_pStream = nullptr;
  ULONGLONG m_ullSize = 0;
  HRESULT m_hrStreamError = S_OK;
  // The last read found the end; cleared by a seek.
  bool m_bAtEnd = false;
  std::unique_ptr<AVIOContext, SContextDeleter> m_pContext;
};

}  // namespace RoRezuVezo
