#include "ToolSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "logger/KVDescriptions.h"


std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + extra >= text.size())) {
      out.push_back(0xFFFD);  // not UTF-8: keep going with a replacement character
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += extra + 1;
  }
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto cp = static_cast<char32_t>(wc);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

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
