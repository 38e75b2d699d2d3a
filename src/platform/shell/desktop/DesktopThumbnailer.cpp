/*
 * Makes a desktop thumbnail. MakeThumbnail resolves the path to a regular file, guesses its MIME
 * type and looks up a thumbnailer entry in a registry constructed for the call. RunThumbnailer
 * then builds the entry's command line and runs it through CThumbnailerProcess inside a fresh
 * private temp folder. It reads the picture written there and gives the bytes to GDI+, which
 * decodes them, scales them into the asked square and makes an HBITMAP over white. Failures are
 * logged under one category and narrowed to E_FAIL or E_OUTOFMEMORY.
 */
#include "platform/shell/desktop/DesktopThumbnailer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Toolkit/KVFoundation/KVFStreams.h"
#include "logger/KVRuntimeLoggerAPI.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/shell/desktop/ContentTypeGuess.h"
#include "platform/shell/desktop/PrivateTempFolder.h"
#include "platform/shell/desktop/ThumbnailerCommand.h"
#include "platform/shell/desktop/ThumbnailerRegistry.h"
#include "platform/shell/desktop/UniqueFd.h"
#include "platform/system/SystemError.h"
#include "platform/system/TextConversion.h"

namespace {

using KVRuntimeLogger::Log;
using KVRuntimeLogger::LogSeverityInfo;
using KVRuntimeLogger::LogSeverityWarning;

constexpr LPCWSTR kCategory = L"KVThumbnailStore";
constexpr const char* kOutputName = "/thumbnail.png";

// GDI+ kept started for one thumbnail.
class CGdiplusSession {
 public:
  // GDI+ is started and shut down for each thumbnail, so no process-wide startup is assumed.
  // m_bStarted keeps the destructor from shutting down a startup that failed.
  CGdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    m_bStarted = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
  }
  CGdiplusSession(const CGdiplusSession&) = delete;
  CGdiplusSession& operator=(const CGdiplusSession&) = delete;
  ~CGdiplusSession() {
    if (m_bStarted) Gdiplus::GdiplusShutdown(m_token);
  }
  bool IsStarted() const { return m_bStarted; }

 private:
  Gdiplus::ULONG_PTR m_token = 0;
  bool m_bStarted = false;
};

// The one place where a GDI+ status becomes an HRESULT.
HRESULT HresultFromStatus(Gdiplus::Status status) {
  if (status == Gdiplus::Ok) return S_OK;
  return status == Gdiplus::OutOfMemory ? E_OUTOFMEMORY : E_FAIL;
}

// The file's path with every link resolved, when it is a regular file.
HRESULT ResolveInput(const std::string& strPath, std::string& strReal) {
  // realpath resolves every link, so the thumbnailer gets the target's own absolute path. stat
  // then checks the target itself, and a folder or device gets E_INVALIDARG.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(strPath.c_str(), nullptr), &std::free);
  if (!real) return HresultFromErrno(errno);
  struct stat st {};
  if (::stat(real.get(), &st) != 0) return HresultFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return E_INVALIDARG;
  strReal = real.get();
  return S_OK;
}

// The picture the thumbnailer wrote: a regular file itself, not a link to
// one, of at most kMaxPictureBytes.
HRESULT ReadPicture(const std::string& strPath, std::vector<BYTE>& bytes) {
  // O_NOFOLLOW makes the open fail when the program left a link at the output name. O_NONBLOCK
  // keeps a FIFO placed there from blocking the open.
  const CUniqueFd file(::open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  const int fd = file.Get();
  if (fd < 0) return E_FAIL;
  struct stat st {};
  // The size is checked before anything is allocated. An empty file or one over kMaxPictureBytes
  // (64 MiB) is refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      st.st_size > CDesktopThumbnailer::kMaxPictureBytes)
    return E_FAIL;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t cb = 0;
  while (cb < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + cb, bytes.size() - cb);
    // EINTR retries the read. An early end of file keeps what was read, and only reading no bytes
    // at all fails.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    cb += static_cast<std::size_t>(n);
  }
  bytes.resize(cb);
  return cb > 0 ? S_OK : E_FAIL;
}

// The size that fits width × height into uSize × uSize, keeping the aspect;
// a picture that fits keeps its size.
void FitInto(UINT uSize, UINT& width, UINT& height) {
  if (width <= uSize && height <= uSize) return;
  // For 400 × 200 into 128, scale is min(0.32, 0.64) = 0.32, giving 128 × 64. For 1000 × 1, the
  // height is lround(0.128) = 0, which the clamp raises to 1.
  const double scale = std::min(static_cast<double>(uSize) / width, static_cast<double>(uSize) / height);
  width = std::clamp<UINT>(static_cast<UINT>(std::lround(width * scale)), 1, uSize);
  height = std::clamp<UINT>(static_cast<UINT>(std::lround(height * scale)), 1, uSize);
}

// The picture's bytes decoded, fitted and composed over white.
HRESULT BitmapFromPicture(const std::vector<BYTE>& bytes, UINT uSize, HBITMAP* phBitmap) {
  // Declared first, so GDI+ is shut down only after picture and fitted, declared later, are
  // destroyed.
  CGdiplusSession gdiplus;
  if (!gdiplus.IsStarted()) return E_FAIL;
  CComPtr<IStream> stream;
  if (HRESULT hr = KVFCreateMemoryStream(bytes.data(), bytes.size(), &stream); FAILED(hr)) return hr;
  Gdiplus::Image picture(stream, KVVips::DecodeRoute::CoverArt);
  if (HRESULT hr = HresultFromStatus(picture.GetLastStatus()); FAILED(hr)) return hr;
  UINT width = picture.GetWidth();
  UINT height = picture.GetHeight();
  FitInto(uSize, width, height);
  std::unique_ptr<Gdiplus::Image> fitted(picture.GetThumbnailImage(width, height));
  if (!fitted) return E_OUTOFMEMORY;
  if (HRESULT hr = HresultFromStatus(fitted->GetLastStatus()); FAILED(hr)) return hr;
  // GetHBITMAP is a Bitmap member, but GetThumbnailImage returns an Image pointer. Any other kind
  // of image fails here.
  auto* pBitmap = dynamic_cast<Gdiplus::Bitmap*>(fitted.get());
  if (!pBitmap) return E_FAIL;
  return HresultFromStatus(pBitmap->GetHBITMAP(Gdiplus::Color(Gdiplus::Color::White), phBitmap));
}

void LogFailure(const SThumbnailerEntry& thumbnailer, const wchar_t* pszWhat, HRESULT hr) {
  Log(LogSeverityWarning, kCategory, L"Thumbnailer %ls %ls (0x%08X)", WideFromUtf8(thumbnailer.strName).c_str(),
      pszWhat, static_cast<unsigned>(hr));
}

// Runs the thumbnailer on the file and decodes its picture.
HRESULT RunThumbnailer(const SThumbnailerEntry& thumbnailer, const std::string& strInput, UINT uSize,
                       const SThumbnailerLimits& limits, HBITMAP* phBitmap) {
  // The folder outlives both the program run and the picture read. It is removed, with whatever
  // the program left, when this function returns.
  CPrivateTempFolder folder;
  HRESULT hr = folder.Create("kv-thumbnailer-");
  if (FAILED(hr)) return hr;
  const SThumbnailerRequest request{strInput, folder.Path() + kOutputName, uSize};
  std::vector<std::string> argv;
  if (FAILED(CThumbnailerCommand::Build(thumbnailer.strExec, request, argv))) {
    LogFailure(thumbnailer, L"has an Exec line that cannot be run", E_FAIL);
    return E_FAIL;
  }
  std::string strOutput;
  hr = CThumbnailerProcess::Run(argv, strInput, folder.Path(), limits, &strOutput);
  // A timeout keeps its own code, so callers can tell it apart from a failing program.
  if (hr == CThumbnailerProcess::kTimedOut) {
    LogFailure(thumbnailer, L"ran out of time and was killed", hr);
    return hr;
  }
  if (FAILED(hr)) {
    LogFailure(thumbnailer, L"failed", hr);
    // The program's captured output, if any, follows the warning at info level.
    if (!strOutput.empty())
      Log(LogSeverityInfo, kCategory, L"Thumbnailer %ls said: %ls", WideFromUtf8(thumbnailer.strName).c_str(),
          WideFromUtf8(strOutput).c_str());
    return E_FAIL;
  }
  std::vector<BYTE> bytes;
  if (FAILED(ReadPicture(request.strOutputPath, bytes))) {
    LogFailure(thumbnailer, L"wrote no picture file", E_FAIL);
    return E_FAIL;
  }
  hr = BitmapFromPicture(bytes, uSize, phBitmap);
  if (FAILED(hr)) LogFailure(thumbnailer, L"wrote a picture that cannot be used", hr);
  // Out of memory passes through. Any other decoding error becomes E_FAIL, as MakeThumbnail
  // documents.
  return hr == E_OUTOFMEMORY ? hr : FAILED(hr) ? E_FAIL : hr;
}

}  // namespace

const HRESULT CDesktopThumbnailer::kNoThumbnailer = HRESULT_FROM_WIN32(50);  // ERROR_NOT_SUPPORTED
const HRESULT CDesktopThumbnailer::kTimedOut = CThumbnailerProcess::kTimedOut;

HRESULT CDesktopThumbnailer::MakeThumbnail(const std::string& strPath, UINT uSize, HBITMAP* phBitmap) {
  return MakeThumbnail(strPath, uSize, SThumbnailerLimits{}, phBitmap);
}

HRESULT CDesktopThumbnailer::MakeThumbnail(const std::string& strPath, UINT uSize, const SThumbnailerLimits& limits,
                                           HBITMAP* phBitmap) {
  // The out-parameter is cleared before the remaining checks, so those early returns leave it
  // null.
  if (!phBitmap) return E_INVALIDARG;
  *phBitmap = nullptr;
  if (strPath.empty() || uSize == 0) return E_INVALIDARG;
  // An allocation failure during lookup or run becomes E_OUTOFMEMORY instead of an exception.
  try {
    std::string strInput;
    if (HRESULT hr = ResolveInput(strPath, strInput); FAILED(hr)) return hr;
    const std::string strMimeType = CContentTypeGuess::MimeTypeOf(strInput);
    const CThumbnailerRegistry registry;
    const SThumbnailerEntry* pThumbnailer = registry.Find(strMimeType);
    if (!pThumbnailer) return kNoThumbnailer;
    return RunThumbnailer(*pThumbnailer, strInput, uSize, limits, phBitmap);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The same guess as CContentTypeGuess, except that an allocation failure reads as an unknown type.
std::string CDesktopThumbnailer::MimeTypeOf(const std::string& strPath) {
  try {
    return CContentTypeGuess::MimeTypeOf(strPath);
  } catch (const std::bad_alloc&) {
    return {};
  }
}
