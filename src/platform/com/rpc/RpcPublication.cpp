/*
 * Withdraws a running-object entry by unlinking its file only while the path still names the file
 * this object holds open, then closes the descriptor that keeps its lock.
 */
#include "platform/com/rpc/RpcPublication.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

CRpcPublication::~CRpcPublication() { Withdraw(); }

// The moved-from object is left with -1, so its destructor withdraws nothing.
CRpcPublication::CRpcPublication(CRpcPublication&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

CRpcPublication& CRpcPublication::operator=(CRpcPublication&& other) noexcept {
  if (this == &other) return *this;
  Withdraw();
  m_fd = std::exchange(other.m_fd, -1);
  m_path = std::move(other.m_path);
  return *this;
}

void CRpcPublication::Withdraw() {
  if (m_fd < 0) return;
  // A later publisher of the same name renames its own file over ours; that
  // one stays.
  struct stat held {}, named {};
  // fstat of the held descriptor and lstat of the path must both succeed and agree on inode and
  // device; lstat checks the name itself, not a symlink's target.
  if (::fstat(m_fd, &held) == 0 && ::lstat(m_path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
      held.st_dev == named.st_dev) {
    ::unlink(m_path.c_str());
  }
  ::close(m_fd);
  m_fd = -1;
}
