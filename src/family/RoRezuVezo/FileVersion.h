// The version of the local file that a stream reads: its path, device and
// inode, size, and modification and status-change times to the nanosecond.
// What was read from a file stays true while the file keeps its version.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/com/Stream.h"

namespace RoRezuVezo {

class CFileVersion {
 public:
  // The version of the file that pStream reads. False when the stream names
  // no regular file, when the file at its path is not the one it reads (the
  // path now names another file), or when the file was modified within the
  // current tick of the file system's clock: a further write in the same
  // tick would leave its size and times as they are.
  static bool OfStream(IStream* pStream, CFileVersion& version);

  // True while the file at the path still has this version.
  bool IsCurrent() const;

  bool operator==(const CFileVersion& other) const = default;
  bool HasSamePathAs(const CFileVersion& other) const { return m_strPath == other.m_strPath; }

 private:
  struct STime {
    std::int64_t llSeconds = 0;
    std::uint32_t uNanoseconds = 0;
    auto operator<=>(const STime& other) const = default;
  };

  // The version of the file at strPath, and its birth time (its status-change
  // time where the file system keeps none).
  static bool OfPath(const std::string& strPath, CFileVersion& version, STime& birth);
  // Whether the stream's own description of its file agrees with this one.
  bool Describes(const STATSTG& stat, const STime& birth) const;
  bool ModifiedInThisTick() const;

  std::string m_strPath;
  dev_t m_device = 0;
  ino_t m_inode = 0;
  std::uint64_t m_ullSize = 0;
  STime m_modified;
  STime m_changed;
};

}  // namespace RoRezuVezo
