// A file descriptor owned by one holder and closed with it.
#pragma once

#include <unistd.h>

class CUniqueFd {
 public:
  explicit CUniqueFd(int fd = -1) : m_fd(fd) {}
  CUniqueFd(const CUniqueFd&) = delete;
  CUniqueFd& operator=(const CUniqueFd&) = delete;
  ~CUniqueFd() { Reset(); }

  int Get() const { return m_fd; }
  void Reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};
