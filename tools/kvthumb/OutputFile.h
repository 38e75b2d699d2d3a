// COutputFile: writes a picture to the path a user named, as a command-line
// tool should. A regular file (or a name that does not exist yet) is written
// to a temporary file in the same folder and renamed into place, so a failed
// write leaves the old file as it was; a symbolic link is written through to
// its target; a FIFO, a character device and standard output ("-") are
// written in place. Anything else is refused.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/com/Com.h"

class COutputFile {
 public:
  explicit COutputFile(std::string strPath) : m_strPath(std::move(strPath)) {}

  // Copies the stream from its current position to the path. False on
  // failure, with Error() saying why.
  bool Write(IStream* pStream);

  // What went wrong, for a user: "OUT is a directory",
  // "cannot write OUT: No space left on device".
  const std::string& Error() const { return m_strError; }

 private:
  bool WriteInPlace(IStream* pStream, const std::string& strTarget);
  bool ReplaceFile(IStream* pStream, const std::string& strTarget, bool bExists, mode_t mode, uid_t uid, gid_t gid);
  bool CopyTo(IStream* pStream, int fd);
  bool Fail(const std::string& strError);
  bool FailWithErrno(int err);

  std::string m_strPath;
  std::string m_strError;
};
