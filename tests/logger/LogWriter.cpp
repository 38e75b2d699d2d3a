// kv_log_writer: a process that logs, for the logger's tests.
//   kv_log_writer probe           exit 0 when the thread has a logger, else 1
//   kv_log_writer lines N LENGTH  logs N lines with messages of LENGTH characters
#include <cstdlib>
#include <cstring>
#include <string>

#include "logger/KVRuntimeLoggerAPI.h"

int main(int argc, char** argv) {
  using namespace KVRuntimeLogger;
  if (argc == 2 && std::strcmp(argv[1], "probe") == 0) return GetThreadLogger() ? 0 : 1;
  if (argc != 4 || std::strcmp(argv[1], "lines") != 0) return 2;
  const int nLines = std::atoi(argv[2]);
  const std::wstring strMessage(static_cast<std::size_t>(std::atoi(argv[3])), L'w');
  for (int i = 0; i < nLines; ++i) Log(LogSeverityInfo, L"WRITER", L"%ls", strMessage.c_str());
  return 0;
}
