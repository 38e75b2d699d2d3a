/*
 * Checks small system helpers against fixed cases and against the running process. They cover
 * UTF-8 and wide-text conversion, joining a command line, and the paths of the executable and of a
 * module. They also cover the pretty name in os-release text, the system description, and the
 * mapping between errno values and HRESULTs.
 */
#include <gtest/gtest.h>

#include <gnu/libc-version.h>

#include <cerrno>
#include <string>

#include "platform/system/ProcessInfo.h"
#include "platform/system/SystemError.h"
#include "platform/system/SystemVersion.h"
#include "platform/system/TextConversion.h"

namespace {

TEST(TextConversion, Utf8AndWideRoundTrip) {
  // One character each of one, two, three and four UTF-8 bytes. The last fits in a single wchar_t
  // because wchar_t is 32 bits wide on glibc.
  const std::wstring wide = L"a\u00e4\u20ac\U0001F600";
  const std::string utf8 = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf8FromWide(wide), utf8);
  EXPECT_EQ(WideFromUtf8(utf8), wide);
}

// A byte that starts no valid sequence becomes U+DC00 plus the byte, so 0xE9 becomes U+DCE9, and
// writing U+DCE9 gives 0xE9 back.
TEST(TextConversion, BytesThatAreNotUtf8SurviveTheRoundTrip) {
  struct {
    std::string bytes;
    std::wstring wide;
  } cases[] = {
      {"caf\xE9.jpg", L"caf\xDCE9.jpg"},             // Latin-1
      {"\xFF", L"\xDCFF"},                          // never a lead byte
      {"a\xC3", L"a\xDCC3"},                         // truncated sequence
      {"\xC3(", L"\xDCC3("},                         // bad continuation: the next byte survives
      {"\xC0\xAF", L"\xDCC0\xDCAF"},                 // overlong '/' is not a separator
      {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},       // an encoded surrogate
      {"\xC3\xA4\xE4", L"\u00e4\xDCE4"},              // valid and invalid mixed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideFromUtf8(c.bytes), c.wide) << c.bytes;
    EXPECT_EQ(Utf8FromWide(c.wide), c.bytes) << c.bytes;
  }
  // Other characters that are not scalar values, lone surrogates outside the
  // escape range included, cannot be written and become U+FFFD.
  for (const char32_t cp : {0xD800u, 0xDC7Fu, 0xDD00u, 0x110000u}) {
    // 0xDC7F and 0xDD00 lie just outside U+DC80 to U+DCFF, the range that bytes 0x80 to 0xFF
    // escape to.
    EXPECT_EQ(Utf8FromWide(std::wstring(1, static_cast<wchar_t>(cp))), "\xEF\xBF\xBD") << static_cast<unsigned>(cp);
  }
}

TEST(ProcessInfo, CommandLineJoinsArgumentsWithBlanks) {
  using namespace std::string_literals;
  // Each argument ends with a NUL. The final NUL adds no trailing blank, and an argument that
  // holds a blank is not quoted.
  EXPECT_EQ(JoinCommandLine("app\0-v\0a b\0"s), "app -v a b");
  EXPECT_EQ(JoinCommandLine("app\0"s), "app");
  EXPECT_EQ(JoinCommandLine(""), "");
  // Our own command line starts with the path we were started by.
  EXPECT_NE(GetProcessCommandLine().find("SystemTest"), std::string::npos);
}

TEST(ProcessInfo, ExecutableAndModulePaths) {
  const std::string exe = GetHostExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  // The folder keeps its trailing slash, and a path without a slash has an empty folder.
  EXPECT_EQ(FolderOfPath(exe) + "SystemTest", exe);
  EXPECT_EQ(FolderOfPath("/usr/bin/app"), "/usr/bin/");
  EXPECT_EQ(FolderOfPath("app"), "");

  // An address of the test itself names the executable; one of the C library names libc.
  EXPECT_EQ(GetModulePath(reinterpret_cast<const void*>(&JoinCommandLine)), exe);
  const std::string libc = GetModulePath(reinterpret_cast<const void*>(&gnu_get_libc_version));
  EXPECT_NE(libc.find("libc.so"), std::string::npos) << libc;
  EXPECT_EQ(GetModulePath(nullptr), "");
}

TEST(SystemVersion, OsReleaseNames) {
  struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Alpine Linux v3.19'", "Alpine Linux v3.19"},
      {"ID=arch\nNAME=Arch\\ Linux\n", "Arch Linux"},
      {"XPRETTY_NAME=no\nPRETTY_NAMEX=no\n", ""},
      {"", ""},
  };
  // PRETTY_NAME is used, in double or single quotes. Without it, NAME is used with its backslash
  // escape undone. Keys that merely contain PRETTY_NAME do not match.
  for (const auto& c : cases) EXPECT_EQ(OsReleasePrettyName(c.text), c.name) << c.text;
}

TEST(SystemVersion, DescribesTheRealSystem) {
  SSystemVersion version;
  ASSERT_TRUE(GetSystemVersion(&version));
  EXPECT_EQ(version.strKernel.rfind("Linux ", 0), 0u) << version.strKernel;
  EXPECT_FALSE(version.strMachine.empty());
  // The pretty name and the kernel are joined by a comma, and the machine is left out; an empty
  // name leaves the kernel alone.
  EXPECT_EQ(DescribeSystem({"Debian GNU/Linux 12 (bookworm)", "Linux 6.1.0-18-amd64", "x86_64"}),
            "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64");
  EXPECT_EQ(DescribeSystem({"", "Linux 6.1.0", "x86_64"}), "Linux 6.1.0");
  const std::string description = DescribeSystem(version);
  EXPECT_EQ(description.find("Windows"), std::string::npos) << description;
}

TEST(SystemError, ErrnoAndHresultTable) {
  EXPECT_EQ(HresultFromErrno(0), S_OK);
  EXPECT_EQ(HresultFromErrno(ENOENT), HRESULT_FROM_WIN32(2));
  EXPECT_EQ(HresultFromErrno(EACCES), E_ACCESSDENIED);
  EXPECT_EQ(HresultFromErrno(ENOMEM), HRESULT_FROM_WIN32(8));
  EXPECT_EQ(HresultFromErrno(EINVAL), E_INVALIDARG);
  EXPECT_EQ(HresultFromErrno(EXDEV), E_FAIL);

  // Win32 code 3 maps to ENOENT as 2 does, so the two directions are not inverses. Unknown Win32
  // codes, other facilities and codes without the failure bit give 0.
  EXPECT_EQ(ErrnoFromHresult(HRESULT_FROM_WIN32(3)), ENOENT);
  EXPECT_EQ(ErrnoFromHresult(E_OUTOFMEMORY), ENOMEM);
  EXPECT_EQ(ErrnoFromHresult(HRESULT_FROM_WIN32(9999)), 0);
  EXPECT_EQ(ErrnoFromHresult(E_FAIL), 0);                    // not the Win32 facility
  EXPECT_EQ(ErrnoFromHresult(static_cast<HRESULT>(0x00070002)), 0);  // not a failure
}

}  // namespace
