// One-way frames waiting for the process's sender: their bytes in blocks of
// a fixed size, taken from and given back to a process-wide pool. Queueing a
// frame never moves the frames before it, and a thread that logs in bursts
// reuses warm memory instead of faulting in fresh pages each time.
//
// Not locked: the channel guards each queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/com/rpc/RpcSocket.h"

class KV_COM_API CRpcFrameQueue {
 public:
  CRpcFrameQueue() = default;
  ~CRpcFrameQueue() { Clear(); }
  CRpcFrameQueue(const CRpcFrameQueue&) = delete;
  CRpcFrameQueue& operator=(const CRpcFrameQueue&) = delete;

  std::size_t Size() const { return m_cb; }
  bool Empty() const { return m_cb == 0; }
  // Appends cb bytes at pv; std::bad_alloc when no block can be had, and
  // then the queue holds what it held before.
  void Append(const void* pv, std::size_t cb);
  // Writes the bytes in order within timeoutMs; the queue stays as it was.
  HRESULT WriteTo(const CRpcSocket& socket, int timeoutMs) const;
  // Empties the queue; its blocks go back to the pool.
  void Clear();
  void Swap(CRpcFrameQueue& other) noexcept;

  static constexpr std::size_t kBlockSize = 64u << 10;

 private:
  using Block = std::unique_ptr<std::uint8_t[]>;
  static Block TakeBlock();
  static void GiveBack(Block block);

  std::vector<Block> m_blocks;  // all full but the last
  std::size_t m_cb = 0;
};
