// The queue of one-way frames: bytes appended across its blocks go out whole
// and in order, and a swap hands them over.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

// A process forked while another thread takes and gives back blocks can
// still queue frames: the child never finds the pool locked.
TEST(RpcFrameQueueTest, ForkedChildCanQueue) {
  std::atomic<bool> bStop{false};
  std::thread busy([&] {
    const std::vector<std::uint8_t> bytes(CRpcFrameQueue::kBlockSize + 1);
    while (!bStop) {
      CRpcFrameQueue queue;
      queue.Append(bytes.data(), bytes.size());
    }
  });
  int cStuck = 0;
  for (int i = 0; i < 100 && cStuck == 0; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      CRpcFrameQueue queue;
      const std::uint8_t byte = 1;
      queue.Append(&byte, 1);
      ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    // A child that is stuck stays stuck: the bound only ends the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ++cStuck;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  bStop = true;
  busy.join();
  EXPECT_EQ(cStuck, 0);
}

}  // namespace
