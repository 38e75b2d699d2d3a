/*
 * Shared helpers for the kvthumb commands: text conversion, a result shown as its hex code and
 * system text, the stderr messages built on that, number parsing, and locating and creating the
 * component. DescribeResult feeds PrintFailure and AddOutcome, and ComponentFolder supplies
 * CreateComponentObject's manifest fallback. Named inputs in messages pass through Shown, which
 * keeps the first 300 characters and appends "...".
 */
#include "ToolSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "FailureReason.h"
#include "JsonLine.h"
#include "Helper/KVPCMetadataHelper.h"
#include "OutputFile.h"
#include "platform/com/ActivationContext.h"
#include "logger/KVDescriptions.h"
#include "platform/system/ProcessInfo.h"
#include "platform/system/TextConversion.h"


std::wstring Utf8ToWide(const std::string& text) { return WideFromUtf8(text); }

std::string WideToUtf8(const std::wstring& text) { return Utf8FromWide(text); }

std::string DescribeResult(HRESULT hr) {
  char code[16];
  // The cast to unsigned prints E_FAIL as 0x80004005 rather than a negative number; the 16-byte
  // buffer holds those 10 characters and the terminator.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return std::string(code) + " " + WideToUtf8(KVRuntimeLogger::GetSystemMessageText(hr));
}

namespace {

// A message names its input, but never prints an unbounded one in full.
std::string Shown(const std::string& what) {
  constexpr std::size_t kMaxShown = 300;
  return what.size() > kMaxShown ? what.substr(0, kMaxShown) + "..." : what;
}

}  // namespace

void PrintFailure(const std::string& what, HRESULT hr, const std::string& reason) {
  std::fprintf(stderr, "kvthumb: %s failed: %s%s%s\n", Shown(what).c_str(), DescribeResult(hr).c_str(),
               reason.empty() ? "" : "; ", reason.c_str());
}

void PrintRefusal(const std::string& what, const std::string& reason) {
  std::fprintf(stderr, "kvthumb: %s failed: %s\n", Shown(what).c_str(), reason.c_str());
}

bool RefuseNonRegularSource(const std::string& what, const std::string& uri) {
  if (CFailureReason::CheckSource(uri) != CFailureReason::kNotRegularFile) return false;
  PrintRefusal(what, CFailureReason::kNotRegularFile);
  return true;
}

bool WritePicture(const char* command, IStream* pStream, const std::string& path) {
  COutputFile output(path);
  if (output.Write(pStream)) return true;
  std::fprintf(stderr, "kvthumb %s: %s\n", command, Shown(output.Error()).c_str());
  return false;
}

std::string DetectMediaType(const std::string& uri) {
  std::wstring text;
  MetaData::CreateMediaTypeFromUri(Utf8ToWide(uri).c_str(), text);
  return WideToUtf8(text);
}

bool ParseLong(const std::string& text, long long& value) {
  if (text.empty()) return false;
  // Base 16 only after "0x": a leading zero does not make a number octal.
  const std::size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
  // digits skips a sign, so "-0x1F" is read in base 16 as -31, while "010" is read in base 10 as
  // 10.
  const bool hex = text.compare(digits, 2, "0x") == 0 || text.compare(digits, 2, "0X") == 0;
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
  // errno catches overflow and end catches trailing text, so "12abc" and an out-of-range number
  // both return false.
  return errno == 0 && end && *end == '\0';
}

std::string ComponentFolder() {
  const std::string toolFolder = FolderOfPath(GetHostExecutablePath());
  for (const std::string& folder : {toolFolder, toolFolder + KV_COMPONENT_RELDIR "/"}) {
    std::error_code error;
    // The error_code overload keeps a missing folder from throwing; the tool's own folder is tried
    // before the installed one.
    if (std::filesystem::is_regular_file(folder + "libKVThumbnailIconsGen.so", error)) return folder;
  }
  return {};
}

HRESULT CreateComponentObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  HRESULT hr = CoCreateInstance(rclsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
  // Only an unregistered class falls back to the manifest; success or any other failure is
  // returned as is.
  if (hr != REGDB_E_CLASSNOTREG) return hr;
  const std::string folder = ComponentFolder();
  // When no folder is found or the context cannot be created, the first REGDB_E_CLASSNOTREG is
  // returned.
  if (folder.empty()) return hr;
  const std::wstring manifest = Utf8ToWide(folder + "KVThumbnailIconsGen.manifest");
  const ACTCTXW context{sizeof(ACTCTXW), 0, manifest.c_str()};
  HANDLE hContext = CreateActCtxW(&context);
  if (hContext == INVALID_HANDLE_VALUE) return hr;
  ULONG_PTR cookie = 0;
  // The context is active only around the second CoCreateInstance and is deactivated before its
  // handle is released.
  if (ActivateActCtx(hContext, &cookie)) {
    hr = CoCreateInstance(rclsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
    DeactivateActCtx(0, cookie);
  }
  ReleaseActCtx(hContext);
  return hr;
}

void AddOutcome(CJsonLine& line, HRESULT hr, const std::string& strExplanation, double dSeconds) {
  const std::string strResult = DescribeResult(hr);
  const std::size_t nSpace = strResult.find(' ');
  std::string strReason;
  if (FAILED(hr)) {
    // For "0x80004005 Unspecified error" the code field is "0x80004005" and the reason
    // "Unspecified error", then "; " and the explanation when given; on success the reason stays
    // empty.
    strReason = nSpace == std::string::npos ? std::string() : strResult.substr(nSpace + 1);
    if (!strExplanation.empty()) strReason += "; " + strExplanation;
  }
  line.Add("code", strResult.substr(0, nSpace)).Add("reason", strReason).Add("time", dSeconds);
}
