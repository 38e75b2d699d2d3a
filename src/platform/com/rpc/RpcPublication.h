// One name of the user's running-object directory held by this process: the
// entry file, kept locked for as long as this object lives. The lock ends
// with the process, so a publisher that crashes leaves an entry that lookups
// see as gone.
#pragma once

#include <string>

#include "platform/com/WinError.h"

class KV_COM_API CRpcPublication {
 public:
  CRpcPublication() = default;
  // Adopts an open, locked entry file at path.
  CRpcPublication(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
  // Withdraws the entry.
  ~CRpcPublication();
  CRpcPublication(CRpcPublication&& other) noexcept;
  CRpcPublication& operator=(CRpcPublication&& other) noexcept;
  CRpcPublication(const CRpcPublication&) = delete;
  CRpcPublication& operator=(const CRpcPublication&) = delete;

  bool IsPublished() const { return m_fd >= 0; }
  // Removes the entry file (unless another publisher has since replaced it)
  // and lets the lock go.
  void Withdraw();

 private:
  int m_fd = -1;
  std::string m_path;
};
