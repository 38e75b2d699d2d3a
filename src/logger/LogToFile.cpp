/*
 * Writes each record as one UTF-8 line appended to the file named by the LogFile registry value,
 * which Instance reads once. Log formats the line outside the lock and holds m_lock only for the
 * write, so lines from threads sharing this sink do not interleave.
 */
#include "logger/LogToFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>

#include "logger/KVRuntimeLoggerAPI.h"
#include "platform/com/ObjectRoot.h"
#include "platform/registry/Registry.h"
#include "platform/system/TextConversion.h"

namespace KVRuntimeLogger {
namespace {

LPCWSTR TextOf(BSTR bstr) { return bstr ? bstr : L"(null)"; }

// A record is one line: line breaks inside a field are written as \r and \n.
void EscapeLineBreaks(std::wstring& line) {
  // A break at position 1 becomes a backslash and a letter at positions 1 and 2, so the next
  // search starts at 3, past the inserted pair.
  for (std::size_t pos = line.find_first_of(L"\r\n"); pos != std::wstring::npos;
       pos = line.find_first_of(L"\r\n", pos + 2)) {
    line.replace(pos, 1, line[pos] == L'\r' ? L"\\r" : L"\\n");
  }
}

}  // namespace

bool CLogToFile::WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  // write may take fewer bytes than asked; the loop advances by what it took, retries on EINTR,
  // and gives up on another error or a zero-byte write.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::wstring CLogToFile::ReadLogFileSetting() {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn\\KVRuntimeLogger", 0, KEY_QUERY_VALUE, &hKey) !=
      ERROR_SUCCESS) {
    return {};
  }
  const UniqueHKEY key(hKey);
  DWORD dwType = REG_NONE;
  DWORD cbData = 0;
  // The first query only asks for the size; a missing value, a non-string type or fewer bytes than
  // one character means no log file.
  if (RegQueryValueExW(hKey, L"LogFile", nullptr, &dwType, nullptr, &cbData) != ERROR_SUCCESS || dwType != REG_SZ ||
      cbData < sizeof(wchar_t)) {
    return {};
  }
  // cbData counts the NUL: 5 characters plus NUL give 12 bytes and a 6-character buffer, cut back
  // to 5 by wcslen below.
  std::wstring strPath(cbData / sizeof(wchar_t), L'\0');
  if (RegQueryValueExW(hKey, L"LogFile", nullptr, &dwType, reinterpret_cast<LPBYTE>(strPath.data()), &cbData) !=
          ERROR_SUCCESS ||
      dwType != REG_SZ) {
    return {};
  }
  // The data ends with its NUL.
  strPath.resize(std::wcslen(strPath.c_str()));
  return strPath;
}

CLogToFile& CLogToFile::Instance() {
  static CLogToFile sink(ReadLogFileSetting());
  return sink;
}

CLogToFile::CLogToFile(const std::wstring& strPath) {
  if (strPath.empty()) return;
  // O_APPEND puts every write at the end of the file; with an empty path no file is opened.
  m_fd = ::open(Utf8FromWide(strPath).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

CLogToFile::~CLogToFile() {
  if (m_fd >= 0) ::close(m_fd);
}

HRESULT CLogToFile::QueryInterface(REFIID riid, void** ppv) {
  return QueryInterfaceFor<IKVRuntimeLogger>(this, riid, ppv);
}

std::string CLogToFile::FormatLine(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile,
                                   LONG lLine, BSTR bstrFunction, BSTR bstrMessage) {
  std::wstring line = Format(L"SEV: %d, CAT: %ls, PID: %d, TID: %d, FILE: %ls, LINE: %d, FUNC: %ls, MSG: %ls",
                             lSeverity, TextOf(bstrCategory), lProcessId, lThreadId, TextOf(bstrFile), lLine,
                             TextOf(bstrFunction), TextOf(bstrMessage));
  EscapeLineBreaks(line);
  return Utf8FromWide(line) + "\n";
}

HRESULT CLogToFile::Log(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
                        BSTR bstrFunction, BSTR bstrMessage) {
  if (!IsEnabled()) return S_OK;
  const std::string line =
      FormatLine(lSeverity, bstrCategory, lProcessId, lThreadId, bstrFile, lLine, bstrFunction, bstrMessage);
  std::lock_guard<std::mutex> guard(m_lock);
  return WriteAll(m_fd, line) ? S_OK : STG_E_WRITEFAULT;
}

}  // namespace KVRuntimeLogger
