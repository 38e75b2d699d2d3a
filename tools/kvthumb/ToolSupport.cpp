#include "ToolSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "logger/KVDescriptions.h"
#include "platform/system/TextConversion.h"


std::wstring Utf8ToWide(const std::string& text) { return WideFromUtf8(text); }

std::string WideToUtf8(const std::wstring& text) { return Utf8FromWide(text); }

std::string DescribeResult(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return std::string(code) + " " + WideToUtf8(KVRuntimeLogger::GetSystemMessageText(hr));
}

void PrintFailure(const std::string& what, HRESULT hr) {
  // A message names its input, but never prints an unbounded one in full.
  constexpr std::size_t kMaxShown = 300;
  std::string shown = what.size() > kMaxShown ? what.substr(0, kMaxShown) + "..." : what;
  std::fprintf(stderr, "kvthumb: %s failed: %s\n", shown.c_str(), DescribeResult(hr).c_str());
}

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

HRESULT CopyStream(IStream* pStream, int fd) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ULONG cbRead = 0;
    HRESULT hr = pStream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &cbRead);
    if (FAILED(hr)) return hr;
    if (cbRead > 0 && !WriteAll(fd, buffer.data(), cbRead)) return STG_E_WRITEFAULT;
    if (cbRead < buffer.size()) return S_OK;
  }
}

}  // namespace

HRESULT WriteStreamToFile(IStream* pStream, const std::string& path) {
  if (path == "-") return CopyStream(pStream, STDOUT_FILENO);
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return STG_E_ACCESSDENIED;
  HRESULT hr = CopyStream(pStream, fd);
  if (::fchmod(fd, 0644) != 0 || ::close(fd) != 0) hr = FAILED(hr) ? hr : STG_E_WRITEFAULT;
  if (SUCCEEDED(hr) && ::rename(temp.c_str(), path.c_str()) != 0) hr = STG_E_ACCESSDENIED;
  if (FAILED(hr)) ::unlink(temp.c_str());
  return hr;
}

bool ParseLong(const std::string& text, long long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 0);
  return errno == 0 && end && *end == '\0';
}
