#include "platform/system/SystemError.h"

#include <cerrno>

namespace {

struct SErrorPair {
  DWORD dwWin32;
  int err;
};

// The first row of an errno value is the one HresultFromErrno gives.
constexpr SErrorPair kErrorPairs[] = {
    {2, ENOENT},          // ERROR_FILE_NOT_FOUND
    {3, ENOENT},          // ERROR_PATH_NOT_FOUND
    {4, EMFILE},          // ERROR_TOO_MANY_OPEN_FILES
    {5, EACCES},          // ERROR_ACCESS_DENIED
    {5, EPERM},
    {6, EBADF},           // ERROR_INVALID_HANDLE
    {8, ENOMEM},          // ERROR_NOT_ENOUGH_MEMORY
    {11, ENOEXEC},        // ERROR_BAD_FORMAT
    {14, ENOMEM},         // ERROR_OUTOFMEMORY
    {19, EROFS},          // ERROR_WRITE_PROTECT
    {25, ESPIPE},         // ERROR_SEEK
    {29, EIO},            // ERROR_WRITE_FAULT
    {30, EIO},            // ERROR_READ_FAULT
    {31, EIO},            // ERROR_GEN_FAILURE
    {32, EBUSY},          // ERROR_SHARING_VIOLATION
    {50, ENOTSUP},        // ERROR_NOT_SUPPORTED
    {80, EEXIST},         // ERROR_FILE_EXISTS
    {87, EINVAL},         // ERROR_INVALID_PARAMETER
    {109, EPIPE},         // ERROR_BROKEN_PIPE
    {112, ENOSPC},        // ERROR_DISK_FULL
    {145, ENOTEMPTY},     // ERROR_DIR_NOT_EMPTY
    {170, EBUSY},         // ERROR_BUSY
    {183, EEXIST},        // ERROR_ALREADY_EXISTS
    {206, ENAMETOOLONG},  // ERROR_FILENAME_EXCED_RANGE
    {258, ETIMEDOUT},     // WAIT_TIMEOUT
    {267, ENOTDIR},       // ERROR_DIRECTORY
    {1223, ECANCELED},    // ERROR_CANCELLED
    {1460, ETIMEDOUT},    // ERROR_TIMEOUT
};

}  // namespace

HRESULT HresultFromErrno(int err) {
  if (err == 0) return S_OK;
  for (const SErrorPair& pair : kErrorPairs) {
    if (pair.err == err) return HRESULT_FROM_WIN32(pair.dwWin32);
  }
  return E_FAIL;
}

int ErrnoFromHresult(HRESULT hr) {
  const auto code = static_cast<DWORD>(hr);
  if ((code & 0xFFFF0000u) != (0x80000000u | (FACILITY_WIN32 << 16))) return 0;
  for (const SErrorPair& pair : kErrorPairs) {
    if (pair.dwWin32 == (code & 0xFFFFu)) return pair.err;
  }
  return 0;
}
