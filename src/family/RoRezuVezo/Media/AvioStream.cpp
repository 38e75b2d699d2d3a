/*
 * Adapts an IStream to libavformat's custom I/O. Open records the stream and its size, rewinds it,
 * and builds a read-only AVIOContext over a 64 KiB buffer; the read and seek callbacks receive
 * this object as their opaque pointer. ReadPacket and Seek share m_bAtEnd: once a read finds the
 * end, later reads fail at once until a seek moves the position. A failing stream read is kept in
 * m_hrStreamError, so its HRESULT can be read back after libavformat gives up.
 */
#include "family/RoRezuVezo/Media/AvioStream.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "family/RoRezuVezo/StreamHead.h"

namespace RoRezuVezo {
namespace {

constexpr int kBufferSize = 64 * 1024;

}  // namespace

// Frees the buffer first: avio_context_free nulls pContext, after which the buffer could no longer
// be reached.
void CAvioStream::SContextDeleter::operator()(AVIOContext* pContext) const {
  // libavformat may have replaced the buffer handed to it.
  av_freep(&pContext->buffer);
  avio_context_free(&pContext);
}

HRESULT CAvioStream::Open(IStream* pStream) {
  m_pStream = pStream;
  HRESULT hr = GetStreamSize(pStream, &m_ullSize);
  if (FAILED(hr)) return hr;
  hr = SeekStreamTo(pStream, 0);
  if (FAILED(hr)) return hr;
  // The buffer must come from av_malloc, because the deleter releases it with av_freep.
  auto* pBuffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!pBuffer) return E_OUTOFMEMORY;
  // Write flag 0 and no write callback make the context read-only.
  m_pContext.reset(avio_alloc_context(pBuffer, kBufferSize, 0, this, &CAvioStream::ReadPacket, nullptr,
                                      &CAvioStream::Seek));
  if (!m_pContext) {
    // The context was never created, so it does not own the buffer and it is freed here.
    av_free(pBuffer);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

int CAvioStream::ReadPacket(void* pOpaque, unsigned char* pBuffer, int cbBuffer) {
  auto* pSelf = static_cast<CAvioStream*>(pOpaque);
  // A demuxer lost in a damaged header may ask again and again past the end.
  if (pSelf->m_bAtEnd) return AVERROR_EOF;
  ULONG cbRead = 0;
  const HRESULT hr = pSelf->m_pStream->Read(pBuffer, static_cast<ULONG>(cbBuffer), &cbRead);
  if (FAILED(hr)) {
    pSelf->m_hrStreamError = hr;
    return AVERROR(EIO);
  }
  pSelf->m_bAtEnd = cbRead == 0;
  return cbRead == 0 ? AVERROR_EOF : static_cast<int>(cbRead);
}

std::int64_t CAvioStream::Seek(void* pOpaque, std::int64_t llOffset, int iWhence) {
  auto* pSelf = static_cast<CAvioStream*>(pOpaque);
  // A size query returns the size recorded in Open and leaves the position where it is.
  if (iWhence & AVSEEK_SIZE) return static_cast<std::int64_t>(pSelf->m_ullSize);
  DWORD dwOrigin = STREAM_SEEK_SET;
  // AVSEEK_FORCE is masked off, so a forced seek maps to the same origin as an ordinary one.
  switch (iWhence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      dwOrigin = STREAM_SEEK_SET;
      break;
    case SEEK_CUR:
      dwOrigin = STREAM_SEEK_CUR;
      break;
    case SEEK_END:
      dwOrigin = STREAM_SEEK_END;
      break;
    default:
      return AVERROR(EINVAL);
  }
  LARGE_INTEGER liMove;
  liMove.QuadPart = llOffset;
  ULARGE_INTEGER uliPosition{};
  // A position the stream refuses (before its start) is the content's fault.
  if (FAILED(pSelf->m_pStream->Seek(liMove, dwOrigin, &uliPosition))) return AVERROR(EINVAL);
  // Reached only after a successful seek, so a refused seek keeps the end-of-stream latch.
  pSelf->m_bAtEnd = false;
  return static_cast<std::int64_t>(uliPosition.QuadPart);
}

}  // namespace RoRezuVezo
