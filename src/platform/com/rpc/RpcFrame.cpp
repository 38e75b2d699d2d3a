/*
 * Converts the 48-byte frame header to and from bytes, and holds the process-wide call timeout.
 * EncodeHeader and DecodeHeader must take the fields in the same order.
 */
#include "platform/com/rpc/RpcFrame.h"

#include <atomic>
#include <cstring>

#include "platform/com/rpc/RpcReader.h"
#include "platform/com/rpc/RpcWriter.h"

namespace {

// The kinds run from 1 to 4 without gaps, so a range test suffices; a kind added past kOneWayCall
// needs this test widened.
bool IsKnownKind(std::uint16_t kind) {
  return kind >= static_cast<std::uint16_t>(ERpcFrameKind::kGreeting) &&
         kind <= static_cast<std::uint16_t>(ERpcFrameKind::kOneWayCall);
}

}  // namespace

void RpcFrame::EncodeHeader(const SRpcFrameHeader& header, std::uint8_t (&bytes)[kHeaderSize]) {
  CRpcWriter writer;
  writer.PutU32(header.magic);
  writer.PutU16(header.version);
  writer.PutU16(static_cast<std::uint16_t>(header.kind));
  writer.PutU32(header.cbPayload);
  writer.PutU32(header.callId);
  writer.PutU64(header.objectId);
  writer.PutGuid(header.iid);
  writer.PutU32(header.iMethod);
  writer.PutU32(static_cast<std::uint32_t>(header.hr));
  // With a 16-byte IID the fields add up to 4+2+2+4+4+8+16+4+4 = 48 bytes, which is exactly
  // kHeaderSize.
  std::memcpy(bytes, writer.Bytes().data(), kHeaderSize);
}

bool RpcFrame::DecodeHeader(const std::uint8_t (&bytes)[kHeaderSize], SRpcFrameHeader* pHeader) {
  CRpcReader reader(bytes, kHeaderSize);
  SRpcFrameHeader header;
  std::uint16_t kind = 0;
  std::uint32_t hr = 0;
  reader.GetU32(&header.magic);
  reader.GetU16(&header.version);
  reader.GetU16(&kind);
  reader.GetU32(&header.cbPayload);
  reader.GetU32(&header.callId);
  reader.GetU64(&header.objectId);
  reader.GetGuid(&header.iid);
  reader.GetU32(&header.iMethod);
  reader.GetU32(&hr);
  // The kind is checked before the cast, so a decoded header never holds a value outside the
  // enumeration.
  if (header.magic != kMagic || header.version != kVersion || !IsKnownKind(kind)) return false;
  // The payload limit is 16 << 20 = 16,777,216 bytes; a larger claimed size rejects the whole
  // header.
  if (header.cbPayload > kMaxPayload) return false;
  header.kind = static_cast<ERpcFrameKind>(kind);
  header.hr = static_cast<HRESULT>(hr);
  *pHeader = header;
  return true;
}

namespace {
// Atomic, so any thread may change the timeout while calls read it; the value is stored without a
// check.
std::atomic<int> g_callTimeoutMs{30000};
}  // namespace

int RpcFrame::CallTimeoutMs() { return g_callTimeoutMs.load(); }

void RpcFrame::SetCallTimeoutMs(int timeoutMs) { g_callTimeoutMs.store(timeoutMs); }
