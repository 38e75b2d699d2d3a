// The queue of one-way frames: bytes appended across its blocks go out whole
// and in order, and a swap hands them over.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/com/rpc/RpcFrameQueue.h"

namespace {

TEST(RpcFrameQueueTest, BytesAcrossBlocksGoOutInOrder) {
  constexpr std::size_t kBlock = CRpcFrameQueue::kBlockSize;
  // Pieces that end inside a block, exactly at its end, and run over several.
  const std::size_t sizes[] = {1, kBlock - 2, 1, 0, kBlock, 3 * kBlock + 5, 7};
  std::vector<std::uint8_t> expected;
  CRpcFrameQueue queue;
  for (const std::size_t cb : sizes) {
    std::vector<std::uint8_t> piece(cb);
    for (std::size_t i = 0; i < cb; ++i) piece[i] = static_cast<std::uint8_t>(expected.size() + i * 13);
    queue.Append(piece.data(), piece.size());
    expected.insert(expected.end(), piece.begin(), piece.end());
    ASSERT_EQ(queue.Size(), expected.size());
  }

  // A swap hands the bytes over whole.
  CRpcFrameQueue writing;
  writing.Swap(queue);
  EXPECT_TRUE(queue.Empty());
  ASSERT_EQ(writing.Size(), expected.size());

  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  CRpcSocket sender(fds[0]);
  CRpcSocket receiver(fds[1]);
  std::vector<std::uint8_t> received(expected.size());
  std::thread reader([&] { EXPECT_EQ(receiver.ReceiveAll(received.data(), received.size(), 5000), S_OK); });
  EXPECT_EQ(writing.WriteTo(sender, 5000), S_OK);
  reader.join();
  EXPECT_TRUE(received == expected);

  // Emptied, the queue starts over from the pool's blocks.
  writing.Clear();
  EXPECT_TRUE(writing.Empty());
  const std::uint8_t byte = 42;
  writing.Append(&byte, 1);
  EXPECT_EQ(writing.Size(), 1u);
}

}  // namespace
