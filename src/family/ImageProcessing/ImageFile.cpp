/*
 * Turns a URI or plain path into a local path, opens it as a regular file within the size limit,
 * and reads it whole into memory. ReadImageFile goes through OpenImageFile, which goes through
 * LocalPathFromUri, so every check applies to both entry points.
 */
#include "family/ImageProcessing/ImageFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/SystemError.h"
#include "platform/system/TextConversion.h"

namespace ImageProcess {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%xx" escapes become their bytes; a malformed escape stays as it is.
std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the '%'. For example, "%4" at the end of the text stays
    // as written.
    const int hi = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
    const int lo = hi >= 0 ? HexValue(text[i + 2]) : -1;
    if (lo < 0) {
      out += text[i];
      continue;
    }
    // For example, "%2F" gives 2*16+15 = 47, which is '/'.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Whether the text starts with a URI scheme ("name:" before any slash).
bool HasScheme(std::wstring_view text) {
  const std::size_t colon = text.find(L':');
  // A leading colon is no scheme, so ":x" is treated as a plain path.
  if (colon == std::wstring_view::npos || colon == 0) return false;
  if (!std::iswalpha(text[0])) return false;
  // A slash before the colon ends the check. For example, "dir/a:b" is a relative path, not a
  // scheme.
  for (std::size_t i = 1; i < colon; ++i)
    if (!std::iswalnum(text[i]) && text[i] != L'+' && text[i] != L'-' && text[i] != L'.') return false;
  return true;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (static_cast<wchar_t>(std::towlower(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

HRESULT LocalPathFromUri(const wchar_t* pszUri, std::string& path) {
  if (!pszUri || !*pszUri) return E_INVALIDARG;
  std::wstring_view uri(pszUri);
  if (!HasScheme(uri)) {
    path = Utf8FromWide(uri);
    return S_OK;
  }
  // Any scheme other than file is refused.
  if (!StartsWithNoCase(uri, L"file://")) return E_INVALIDARG;
  uri.remove_prefix(7);
  if (StartsWithNoCase(uri, L"localhost/")) uri.remove_prefix(9);
  if (uri.empty() || uri[0] != L'/') return E_INVALIDARG;
  // Escapes are decoded only for file URIs; a plain path keeps any '%' literally.
  path = PercentDecoded(Utf8FromWide(uri));
  return S_OK;
}

HRESULT OpenImageFile(const wchar_t* pszUri, int* pfd, std::size_t* pcbSize) {
  std::string path;
  if (HRESULT hr = LocalPathFromUri(pszUri, path); FAILED(hr)) return hr;
  // O_NONBLOCK keeps opening a FIFO from waiting for a writer; the regular-file check below then
  // refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return HresultFromErrno(errno);
  struct stat info {};
  HRESULT hr = S_OK;
  if (::fstat(fd, &info) != 0) {
    hr = HresultFromErrno(errno);
  } else if (!S_ISREG(info.st_mode)) {
    hr = E_INVALIDARG;
  } else if (static_cast<std::uint64_t>(info.st_size) > kMaxImageFileBytes) {
    // A file over kMaxImageFileBytes is reported as E_OUTOFMEMORY.
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    ::close(fd);
    return hr;
  }
  *pfd = fd;
  *pcbSize = static_cast<std::size_t>(info.st_size);
  return S_OK;
}

HRESULT ReadImageFile(const wchar_t* pszUri, std::vector<BYTE>& out) {
  int fd = -1;
  std::size_t cbSize = 0;
  if (HRESULT hr = OpenImageFile(pszUri, &fd, &cbSize); FAILED(hr)) return hr;
  // Once fdopen succeeds, fclose closes the descriptor. Only when fdopen fails is it closed by
  // hand.
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(::fdopen(fd, "rb"), &std::fclose);
  if (!file) {
    ::close(fd);
    return HresultFromErrno(errno);
  }
  out.resize(cbSize);
  const std::size_t cbRead = std::fread(out.data(), 1, out.size(), file.get());
  if (std::ferror(file.get())) return HresultFromErrno(EIO);
  // The buffer is trimmed if fewer bytes were read than fstat reported.
  out.resize(cbRead);
  return S_OK;
}

}  // namespace ImageProcess
