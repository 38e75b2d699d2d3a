#include "platform/com/rpc/RpcFrameQueue.h"

#include <pthread.h>
#include <sys/uio.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace {

// The blocks the pool keeps at most: a busy logging thread's burst. More
// go back to the allocator.
constexpr std::size_t kMaxPooled = 32;

struct SPool {
  std::mutex lock;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
};

// Never destroyed: a sender may still give blocks back while the process
// exits. Held across fork, so that a child never finds it locked by a
// thread it does not have.
SPool& Pool() {
  static SPool* pool = [] {
    auto* p = new SPool();
    ::pthread_atfork([] { Pool().lock.lock(); }, [] { Pool().lock.unlock(); }, [] { Pool().lock.unlock(); });
    return p;
  }();
  return *pool;
}

// Made as the library loads, so that no thread is still making it when
// another forks: a child would wait for that maker for ever.
[[maybe_unused]] const SPool& g_pool = Pool();

}  // namespace

CRpcFrameQueue::Block CRpcFrameQueue::TakeBlock() {
  SPool& pool = Pool();
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    if (!pool.blocks.empty()) {
      Block block = std::move(pool.blocks.back());
      pool.blocks.pop_back();
      return block;
    }
  }
  return Block(new std::uint8_t[kBlockSize]);
}

void CRpcFrameQueue::GiveBack(Block block) {
  SPool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  if (pool.blocks.size() >= kMaxPooled) return;
  try {
    pool.blocks.reserve(kMaxPooled);
  } catch (const std::bad_alloc&) {
    return;  // the block is freed instead
  }
  pool.blocks.push_back(std::move(block));
}

void CRpcFrameQueue::Append(const void* pv, std::size_t cb) {
  const std::size_t cbBefore = m_cb;
  const std::size_t cBlocksBefore = m_blocks.size();
  try {
    const auto* p = static_cast<const std::uint8_t*>(pv);
    while (cb > 0) {
      const std::size_t room = m_blocks.size() * kBlockSize - m_cb;
      if (room == 0) {
        Block block = TakeBlock();
        m_blocks.push_back(std::move(block));
        continue;
      }
      const std::size_t taken = std::min(cb, room);
      std::memcpy(m_blocks.back().get() + (kBlockSize - room), p, taken);
      m_cb += taken;
      p += taken;
      cb -= taken;
    }
  } catch (const std::bad_alloc&) {
    while (m_blocks.size() > cBlocksBefore) {
      GiveBack(std::move(m_blocks.back()));
      m_blocks.pop_back();
    }
    m_cb = cbBefore;
    throw;
  }
}

HRESULT CRpcFrameQueue::WriteTo(const CRpcSocket& socket, int timeoutMs) const {
  std::vector<iovec> parts(m_blocks.size());
  std::size_t left = m_cb;
  for (std::size_t i = 0; i < m_blocks.size(); ++i) {
    parts[i] = {m_blocks[i].get(), std::min(left, kBlockSize)};
    left -= parts[i].iov_len;
  }
  return socket.SendAll(parts.data(), static_cast<int>(parts.size()), timeoutMs);
}

void CRpcFrameQueue::Clear() {
  for (Block& block : m_blocks) GiveBack(std::move(block));
  m_blocks.clear();
  m_cb = 0;
}

void CRpcFrameQueue::Swap(CRpcFrameQueue& other) noexcept {
  m_blocks.swap(other.m_blocks);
  std::swap(m_cb, other.m_cb);
}
