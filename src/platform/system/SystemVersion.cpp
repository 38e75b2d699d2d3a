/*
 * Fills an SSystemVersion from uname and from an os-release file, trying /etc/os-release and then
 * /usr/lib/os-release, and formats it for the log. The os-release text is scanned line by line for
 * KEY=value, and the value is unquoted and unescaped before use, with PRETTY_NAME preferred over
 * NAME.
 */
#include "platform/system/SystemVersion.h"

#include <sys/utsname.h>

#include <fstream>
#include <iterator>

namespace {

// A value of an os-release line: quotes removed, backslash escapes resolved.
std::string UnquoteValue(std::string_view value) {
  // Quotes are removed only when both ends carry the same quote character, so 'x" keeps both of
  // its quotes.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash makes the next character literal, so a\"b gives a"b; a lone backslash at the end
    // is kept as it is.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out.push_back(value[i]);
  }
  return out;
}

// The value of KEY=... in an os-release text, or empty.
std::string OsReleaseValue(std::string_view osRelease, std::string_view key) {
  while (!osRelease.empty()) {
    const std::size_t end = osRelease.find('\n');
    std::string_view line = osRelease.substr(0, end);
    osRelease = end == std::string_view::npos ? std::string_view() : osRelease.substr(end + 1);
    // The size test keeps line[key.size()] in range, and the '=' test stops NAME from matching
    // NAMEX=; the first matching line wins.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      return UnquoteValue(line.substr(key.size() + 1));
    }
  }
  return {};
}

std::string ReadFile(const char* pszPath) {
  std::ifstream file(pszPath, std::ios::binary);
  // A missing or unreadable file gives an empty string, which is what sends GetSystemVersion on to
  // the second path.
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

std::string OsReleasePrettyName(std::string_view osRelease) {
  std::string name = OsReleaseValue(osRelease, "PRETTY_NAME");
  return name.empty() ? OsReleaseValue(osRelease, "NAME") : name;
}

bool GetSystemVersion(SSystemVersion* pVersion) {
  utsname uts{};
  // When uname fails, pVersion is left untouched.
  if (::uname(&uts) != 0) return false;
  std::string osRelease = ReadFile("/etc/os-release");
  if (osRelease.empty()) osRelease = ReadFile("/usr/lib/os-release");
  pVersion->strDistribution = OsReleasePrettyName(osRelease);
  // For example, sysname "Linux" and release "6.1.0-18-amd64" give "Linux 6.1.0-18-amd64".
  pVersion->strKernel = std::string(uts.sysname) + " " + uts.release;
  pVersion->strMachine = uts.machine;
  return true;
}

std::string DescribeSystem(const SSystemVersion& version) {
  if (version.strDistribution.empty()) return version.strKernel;
  return version.strDistribution + ", " + version.strKernel;
}
