// Helpers of the stream tests: a scratch folder and whole-stream reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/system/TextConversion.h"

namespace StreamTest {

// A folder of its own for one test, removed with everything in it.
class CScratchFolder {
 public:
  // mkdtemp replaces the XXXXXX in the buffer in place; if it fails the path stays empty.
  CScratchFolder() {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "kvstreams-XXXXXX").string();
    m_path = ::mkdtemp(strTemplate.data()) ? strTemplate : std::string();
  }
  ~CScratchFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, ec);
  }
  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path File(const std::string& strName) const { return m_path / strName; }
  std::filesystem::path WriteFile(const std::string& strName, const std::string& strContent) const {
    const auto path = File(strName);
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the path is returned.
    std::ofstream(path, std::ios::binary) << strContent;
    return path;
  }

 private:
  std::filesystem::path m_path;
};

// The native narrow path is taken as UTF-8 for the wide conversion.
inline std::wstring Wide(const std::filesystem::path& path) { return WideFromUtf8(path.native()); }

inline ULONGLONG Position(IStream* pStream) {
  ULARGE_INTEGER pos{};
  // Seeking by zero from the current position reports where the stream is without moving it.
  EXPECT_EQ(pStream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &pos), S_OK);
  return pos.QuadPart;
}

inline ULONGLONG Size(IStream* pStream) {
  STATSTG stat{};
  // STATFLAG_NONAME means no name is allocated, so nothing needs to be freed.
  EXPECT_EQ(pStream->Stat(&stat, STATFLAG_NONAME), S_OK);
  return stat.cbSize.QuadPart;
}

inline HRESULT SeekTo(IStream* pStream, LONGLONG llMove, DWORD dwOrigin, ULONGLONG* pullNew = nullptr) {
  LARGE_INTEGER move{};
  move.QuadPart = llMove;
  ULARGE_INTEGER pos{};
  const HRESULT hr = pStream->Seek(move, dwOrigin, &pos);
  if (pullNew) *pullNew = pos.QuadPart;
  return hr;
}

// Everything from the current position to the end.
inline std::string ReadRest(IStream* pStream) {
  std::string strOut;
  char buffer[4096];
  for (;;) {
    ULONG cbRead = 0;
    const HRESULT hr = pStream->Read(buffer, sizeof buffer, &cbRead);
    EXPECT_TRUE(SUCCEEDED(hr));
    strOut.append(buffer, cbRead);
    // Data from the last read is appended before the check. The loop stops on any success code
    // other than S_OK, or on a zero-byte read.
    if (hr != S_OK || cbRead == 0) return strOut;
  }
}

inline HRESULT WriteText(IStream* pStream, const std::string& strText) {
  ULONG cbWritten = 0;
  const HRESULT hr = pStream->Write(strText.data(), static_cast<ULONG>(strText.size()), &cbWritten);
  // On success the written count must equal the text size; on failure the comparison is against
  // itself and always holds.
  EXPECT_EQ(cbWritten, SUCCEEDED(hr) ? strText.size() : cbWritten);
  return hr;
}

}  // namespace StreamTest
