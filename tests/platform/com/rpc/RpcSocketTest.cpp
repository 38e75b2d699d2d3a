// Frames over a socket pair: however the bytes are cut on the way, each
// receive gives exactly one whole frame, and the waits keep their bounds.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcFrame.h"
#include "platform/com/rpc/RpcSocket.h"

namespace {

struct SPair {
  SPair() {
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      sender = CRpcSocket(fds[0]);
      receiver = CRpcSocket(fds[1]);
    }
  }
  CRpcSocket sender;
  CRpcSocket receiver;
};

std::vector<std::uint8_t> Payload(std::size_t cb, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(cb);
  for (std::size_t i = 0; i < cb; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// The frames' bytes one after another, as a peer would send them.
std::vector<std::uint8_t> Encode(const std::vector<std::vector<std::uint8_t>>& payloads) {
  std::vector<std::uint8_t> stream;
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    SRpcFrameHeader header;
    header.magic = RpcFrame::kMagic;
    header.version = RpcFrame::kVersion;
    header.kind = ERpcFrameKind::kOneWayCall;
    header.callId = static_cast<std::uint32_t>(i + 1);
    header.cbPayload = static_cast<std::uint32_t>(payloads[i].size());
    std::uint8_t bytes[RpcFrame::kHeaderSize];
    RpcFrame::EncodeHeader(header, bytes);
    stream.insert(stream.end(), bytes, bytes + sizeof(bytes));
    stream.insert(stream.end(), payloads[i].begin(), payloads[i].end());
  }
  return stream;
}

TEST(RpcSocketTest, FramesCutAnyWayArriveWholeAndInOrder) {
  // Small frames around one larger than a receive reads ahead, and an empty one.
  const std::vector<std::vector<std::uint8_t>> payloads = {Payload(10, 1), Payload(100000, 2), {}, Payload(3, 3),
                                                           Payload(40000, 4)};
  const std::vector<std::uint8_t> stream = Encode(payloads);
  for (const std::size_t cbPiece : {stream.size(), std::size_t{7}, std::size_t{4093}, std::size_t{48}}) {
    SCOPED_TRACE(cbPiece);
    SPair pair;
    ASSERT_TRUE(pair.receiver.IsValid());
    std::thread writer([&] {
      for (std::size_t at = 0; at < stream.size(); at += cbPiece) {
        const std::size_t cb = std::min(cbPiece, stream.size() - at);
        if (FAILED(pair.sender.SendAll(stream.data() + at, cb, 5000))) return;
      }
      pair.sender = CRpcSocket();
    });
    for (std::size_t i = 0; i < payloads.size(); ++i) {
      SRpcFrameHeader header;
      std::vector<std::uint8_t> payload = {9, 9};
      ASSERT_EQ(pair.receiver.ReceiveFrame(&header, &payload, 5000, 5000), S_OK) << i;
      EXPECT_EQ(header.callId, i + 1);
      EXPECT_EQ(payload, payloads[i]) << i;
    }
    SRpcFrameHeader header;
    std::vector<std::uint8_t> payload;
    EXPECT_EQ(pair.receiver.ReceiveFrame(&header, &payload, 5000, 5000), RPC_E_DISCONNECTED);
    writer.join();
  }
}

TEST(RpcSocketTest, WaitsKeepTheirBounds) {
  SPair pair;
  ASSERT_TRUE(pair.receiver.IsValid());
  SRpcFrameHeader header;
  std::vector<std::uint8_t> payload;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(pair.receiver.ReceiveFrame(&header, &payload, 50, 50), RPC_E_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  // A wait without a limit after a bounded one waits for the frame.
  const std::vector<std::uint8_t> stream = Encode({Payload(5, 5)});
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pair.sender.SendAll(stream.data(), stream.size(), 5000);
  });
  EXPECT_EQ(pair.receiver.ReceiveFrame(&header, &payload, -1, 5000), S_OK);
  EXPECT_EQ(payload, Payload(5, 5));
  writer.join();

  // A frame that stops halfway ends at the bound for the rest.
  pair.sender.SendAll(stream.data(), RpcFrame::kHeaderSize + 2, 5000);
  EXPECT_EQ(pair.receiver.ReceiveFrame(&header, &payload, -1, 50), RPC_E_TIMEOUT);
}

}  // namespace
