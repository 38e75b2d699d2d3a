// Formatting and the source-location helpers of the logger API.
#include "logger/KVRuntimeLoggerAPI.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/system/TextConversion.h"

namespace KVRuntimeLogger {
namespace {

// Formats into a growing memory stream: any length, and an encoding error is
// told apart from a short buffer.
std::wstring FormatToMemoryStream(const wchar_t* pszFormat, va_list args) {
  wchar_t* pBuffer = nullptr;
  std::size_t nSize = 0;
  std::FILE* pStream = ::open_wmemstream(&pBuffer, &nSize);
  if (!pStream) throw std::bad_alloc();
  const int n = std::vfwprintf(pStream, pszFormat, args);
  std::fclose(pStream);
  std::unique_ptr<wchar_t, decltype(&std::free)> buffer(pBuffer, &std::free);
  if (n < 0 || !buffer) return {};
  return std::wstring(buffer.get(), nSize);
}

// The position just after the name in a signature, before its parameter
// list; the signature's length when it has none (a lambda's "...::<lambda()>").
std::size_t NameEnd(std::string_view signature) {
  std::size_t end = signature.size();
  while (end > 0 && signature[end - 1] != ')') {
    if (signature[end - 1] == '>') return signature.size();
    --end;
  }
  int nDepth = 0;
  for (std::size_t i = end; i > 0; --i) {
    if (signature[i - 1] == ')') ++nDepth;
    if (signature[i - 1] == '(' && --nDepth == 0) return i - 1;
  }
  return signature.size();
}

// The position where the qualified name starts: after the last blank outside
// template brackets, but never inside an operator's own name.
std::size_t NameStart(std::string_view signature, std::size_t end) {
  const std::size_t op = signature.substr(0, end).rfind("operator");
  if (op != std::string_view::npos) end = op;
  int nDepth = 0;
  for (std::size_t i = end; i > 0; --i) {
    const char c = signature[i - 1];
    if (c == '>' || c == ')') ++nDepth;
    if ((c == '<' || c == '(') && nDepth > 0) --nDepth;
    if (c == ' ' && nDepth == 0) return i;
  }
  return 0;
}

}  // namespace

std::wstring Format(const wchar_t* pszFormat, ...) {
  if (!pszFormat) return {};
  // Most messages fit a small buffer; longer ones and errors take the stream.
  wchar_t buffer[512];
  va_list args;
  va_start(args, pszFormat);
  va_list retry;
  va_copy(retry, args);
  const int n = std::vswprintf(buffer, std::size(buffer), pszFormat, args);
  va_end(args);
  std::wstring result = n >= 0 ? std::wstring(buffer, static_cast<std::size_t>(n))
                               : FormatToMemoryStream(pszFormat, retry);
  va_end(retry);
  return result;
}

std::wstring SourceFileName(const char* pszPath) {
  if (!pszPath) return {};
  std::string_view path(pszPath);
  const std::size_t slash = path.find_last_of("/\\");
  return WideFromUtf8(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::wstring FunctionName(const char* pszSignature) {
  if (!pszSignature) return {};
  std::string_view signature(pszSignature);
  // Template arguments come last: "void C<T>::F() [with T = int]".
  if (const std::size_t with = signature.find(" [with "); with != std::string_view::npos) {
    signature = signature.substr(0, with);
  }
  const std::size_t end = NameEnd(signature);
  const std::size_t start = NameStart(signature, end);
  return WideFromUtf8(signature.substr(start, end - start));
}

void LogAt(CKVRuntimeLoggerAPI* pLogger, LONG lSeverity, LPCWSTR pszCategory, const std::source_location& where,
           std::wstring_view message) {
  if (!pLogger) return;
  pLogger->Log(lSeverity, pszCategory, SourceFileName(where.file_name()).c_str(), static_cast<LONG>(where.line()),
               FunctionName(where.function_name()).c_str(), std::wstring(message).c_str());
}

void LogQuietly(LONG lSeverity, LPCWSTR pszCategory, const std::source_location& where,
                std::wstring_view message) noexcept {
  try {
    LogAt(GetThreadLogger(), lSeverity, pszCategory, where, message);
  } catch (...) {
  }
}

}  // namespace KVRuntimeLogger
