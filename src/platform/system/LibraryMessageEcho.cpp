/*
 * Reads the KVTHUMB_DEBUG switch once and writes echoed library lines to standard error.
 */
#include "platform/system/LibraryMessageEcho.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kDebugVariable = "KVTHUMB_DEBUG";

}  // namespace

bool LibraryDebugRequested(const char* pszValue) {
  // Only unset, empty and "0" mean off, so "1" and even "no" mean on.
  return pszValue && *pszValue && std::strcmp(pszValue, "0") != 0;
}

bool LibraryMessagesToStandardError() {
  // The static is set once, even when the first calls race, so later changes to the variable are
  // not seen.
  static const bool bEcho = LibraryDebugRequested(std::getenv(kDebugVariable));
  return bEcho;
}

void EchoLibraryMessage(std::string_view library, std::string_view text) {
  std::string line;
  // The 3 covers ": " and the newline.
  line.reserve(library.size() + text.size() + 3);
  line.append(library).append(": ").append(text).push_back('\n');
  // A short or failed write to standard error has nowhere to be reported.
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}
