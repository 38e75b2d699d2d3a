#include "family/RoRezuVezo/ContentSniffer.h"

#include "family/RoRezuVezo/StreamHead.h"

#include <magic.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string_view>

#include "logger/LibraryMessageLog.h"

namespace RoRezuVezo {
namespace {

struct MagicCloser {
  void operator()(magic_t cookie) const { magic_close(cookie); }
};
using MagicCookie = std::unique_ptr<magic_set, MagicCloser>;

// The one place where libmagic's error convention becomes an HRESULT.
HRESULT HResultFromMagic(magic_t cookie) {
  const int err = cookie ? magic_errno(cookie) : errno;
  if (err == ENOMEM) return E_OUTOFMEMORY;
  return E_FAIL;
}

// libmagic keeps the reason of a failed load as text, which goes to the
// runtime log as libmagic's message. (The warnings about the lines of a broken
// magic file that MAGIC names libmagic writes to standard error itself; it
// offers no way to take them.)
void LogLoadFailure(magic_t cookie) {
  const char* pszError = magic_error(cookie);
  KVRuntimeLogger::LogLibraryMessage(KVRuntimeLogger::GetThreadLogger(), L"libmagic", false,
                                     pszError ? pszError : "the magic database could not be loaded");
}

// libmagic's cookie is not thread-safe: one per process, used under a lock.
// It runs the binary patterns and the built-in tests (JSON, CSV, tar, CDF) and
// names the text encoding, but skips the patterns that tell kinds of text
// apart: those compile some seventy regular expressions at a process's first
// text file, some 10 ms, and no kind of text is a picture or a medium here
// (SVG and XPM are found by binary patterns). Text comes out as "text/plain".
struct SharedMagic {
  std::mutex mutex;
  MagicCookie cookie;
  HRESULT hrLoad = E_FAIL;
};

SharedMagic& Magic() {
  static SharedMagic shared;
  static std::once_flag once;
  std::call_once(once, [] {
    shared.cookie.reset(magic_open(MAGIC_MIME_TYPE | MAGIC_MIME_ENCODING | MAGIC_NO_CHECK_COMPRESS |
                                       MAGIC_NO_CHECK_ELF | MAGIC_NO_CHECK_TEXT));
    if (!shared.cookie) {
      shared.hrLoad = HResultFromMagic(nullptr);
      return;
    }
    if (magic_load(shared.cookie.get(), nullptr) == 0) {
      shared.hrLoad = S_OK;
      return;
    }
    LogLoadFailure(shared.cookie.get());
    shared.hrLoad = HResultFromMagic(shared.cookie.get());
  });
  return shared;
}

// At least this many packets in a row must carry the sync byte.
constexpr size_t kMinSyncedPackets = 3;
constexpr BYTE kTransportSync = 0x47;

bool SyncsAt(const std::vector<BYTE>& vecHead, size_t offset, size_t stride) {
  size_t count = 0;
  for (size_t pos = offset; pos < vecHead.size(); pos += stride, ++count) {
    if (vecHead[pos] != kTransportSync) return false;
  }
  return count >= kMinSyncedPackets;
}

constexpr std::string_view kUnknownType = "application/octet-stream";
constexpr std::string_view kBinaryCharset = "binary";

// libmagic's "type; charset=encoding" as the type alone; content that it
// could not name but whose encoding is text is "text/plain", as libmagic's
// text patterns would end up calling it.
std::string TypeFromMagicAnswer(std::string_view svAnswer) {
  const size_t semicolon = svAnswer.find(';');
  const std::string_view svType = svAnswer.substr(0, semicolon);
  if (svType != kUnknownType || semicolon == std::string_view::npos) return std::string(svType);
  std::string_view svCharset = svAnswer.substr(semicolon + 1);
  const size_t equals = svCharset.find('=');
  if (equals != std::string_view::npos) svCharset = svCharset.substr(equals + 1);
  return svCharset == kBinaryCharset ? std::string(svType) : "text/plain";
}

}  // namespace

ULONG CContentSniffer::TransportPacketSize(const std::vector<BYTE>& vecHead) {
  // A timestamped packet carries 4 bytes before its sync byte.
  if (SyncsAt(vecHead, 0, 188)) return 188;
  if (SyncsAt(vecHead, 4, 192)) return 192;
  return 0;
}

HRESULT CContentSniffer::SniffMimeType(const std::vector<BYTE>& vecHead, std::string& strMimeType) {
  strMimeType.clear();
  if (vecHead.empty()) return S_FALSE;
  SharedMagic& magic = Magic();
  if (FAILED(magic.hrLoad)) return magic.hrLoad;
  {
    std::lock_guard<std::mutex> lock(magic.mutex);
    const char* pszType = magic_buffer(magic.cookie.get(), vecHead.data(), vecHead.size());
    if (!pszType) return HResultFromMagic(magic.cookie.get());
    strMimeType = TypeFromMagicAnswer(pszType);
  }
  if (strMimeType == "application/octet-stream" || strMimeType == "application/x-empty") {
    strMimeType = TransportPacketSize(vecHead) ? "video/mp2t" : "";
  }
  return strMimeType.empty() ? S_FALSE : S_OK;
}

ULONGLONG CContentSniffer::Id3v2TagLength(const std::vector<BYTE>& vecHead) {
  if (vecHead.size() < 10 || vecHead[0] != 'I' || vecHead[1] != 'D' || vecHead[2] != '3') return 0;
  if (vecHead[3] == 0xFF || vecHead[4] == 0xFF) return 0;
  ULONGLONG ullSize = 0;
  for (int i = 6; i < 10; ++i) {
    if (vecHead[i] & 0x80) return 0;  // sizes are "syncsafe": seven bits a byte
    ullSize = (ullSize << 7) | vecHead[i];
  }
  const bool bFooter = vecHead[5] & 0x10;
  return 10 + ullSize + (bFooter ? 10 : 0);
}

HRESULT CContentSniffer::SniffStream(IStream* pStream, const std::vector<BYTE>& vecHead, std::string& strMimeType) {
  HRESULT hr = SniffMimeType(vecHead, strMimeType);
  const ULONGLONG ullTag = Id3v2TagLength(vecHead);
  if (hr == S_OK || ullTag == 0) return hr;
  std::vector<BYTE> vecAfterTag;
  hr = ReadStreamRange(pStream, ullTag, kHeadSize, vecAfterTag);
  const HRESULT hrSeek = SeekStreamTo(pStream, 0);
  if (FAILED(hr)) return hr;
  if (FAILED(hrSeek)) return hrSeek;
  return SniffMimeType(vecAfterTag, strMimeType);
}

}  // namespace RoRezuVezo
