// The framed binary protocol between a proxy's process and the object's: a
// fixed header, then the marshalled arguments. Integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/com/Guid.h"

enum class ERpcFrameKind : std::uint16_t {
  kGreeting = 1,  // the server's first frame: S_OK, or E_ACCESSDENIED before it closes
  kCall = 2,
  kReply = 3,
  kOneWayCall = 4,  // a call whose sender waits for no reply; the server sends none
};

struct SRpcFrameHeader {
  std::uint32_t magic = 0;
  std::uint16_t version = 0;
  ERpcFrameKind kind = ERpcFrameKind::kCall;
  std::uint32_t cbPayload = 0;  // the bytes after the header
  std::uint32_t callId = 0;     // a reply answers the call of the same id
  std::uint64_t objectId = 0;
  IID iid{};
  std::uint32_t iMethod = 0;
  HRESULT hr = S_OK;  // replies and greetings
};

namespace RpcFrame {

inline constexpr std::uint32_t kMagic = 0x5052564B;  // "KVRP"
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 48;
// The most a frame may carry: a thumbnail stream with room to spare.
inline constexpr std::uint32_t kMaxPayload = 16u << 20;
// Set in RPCOLEMESSAGE::iMethod by a proxy: the channel sends the call
// one-way, without waiting, and gives back no reply.
inline constexpr std::uint32_t kOneWayMethod = 0x80000000u;

KV_COM_API void EncodeHeader(const SRpcFrameHeader& header, std::uint8_t (&bytes)[kHeaderSize]);
// False for a header that is not one of ours: another magic or version, an
// unknown kind, or a payload over kMaxPayload.
KV_COM_API bool DecodeHeader(const std::uint8_t (&bytes)[kHeaderSize], SRpcFrameHeader* pHeader);

}  // namespace RpcFrame

namespace RpcFrame {

// The bound on every wait for a peer in the middle of a call: a reply, or
// the rest of a frame that has begun. 30 seconds unless changed.
KV_COM_API int CallTimeoutMs();
KV_COM_API void SetCallTimeoutMs(int timeoutMs);

}  // namespace RpcFrame
