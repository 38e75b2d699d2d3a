// The operating system as it is: the distribution from os-release and the
// kernel from uname.
#pragma once

#include <string>
#include <string_view>

struct SSystemVersion {
  std::string strDistribution;  // "Debian GNU/Linux 12 (bookworm)"
  std::string strKernel;        // "Linux 6.1.0-18-amd64"
  std::string strMachine;       // uname machine: "x86_64", "aarch64"
};

// False when the kernel cannot be asked (uname fails).
bool GetSystemVersion(SSystemVersion* pVersion);

// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"; the kernel alone
// when the distribution is unknown.
std::string DescribeSystem(const SSystemVersion& version);

// PRETTY_NAME of an os-release text (NAME when it has none; empty when
// neither is there). Values may be quoted as in a shell.
std::string OsReleasePrettyName(std::string_view osRelease);
