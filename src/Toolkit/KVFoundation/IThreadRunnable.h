// Work that runs on a thread of its own: Run's result becomes the thread's
// exit code.
#pragma once

#include "platform/com/ComTypes.h"

class IThreadRunnable {
 public:
  virtual ~IThreadRunnable() = default;
  virtual DWORD Run() = 0;
};
