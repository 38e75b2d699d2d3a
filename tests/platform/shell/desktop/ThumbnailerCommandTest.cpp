// Exec lines made into argument vectors, and file names that must reach the
// program as they are.
#include <gtest/gtest.h>

#include "DesktopTestSupport.h"
#include "platform/shell/desktop/ThumbnailerCommand.h"
#include "platform/shell/desktop/ThumbnailerProcess.h"

using namespace DesktopTest;

namespace {

const SThumbnailerRequest kRequest{"/data/a b/c'd\".png", "/out/thumbnail.png", 128};

// Each case pairs an Exec line with the exact argument vector expected: a code may sit inside a
// word, as "--size=%sx%s" gives "--size=128x128", and "%%" is a literal percent, so "%%%s" reads
// as "%" then the size, giving "%128".
TEST(ThumbnailerCommandTest, ExpandsEveryCodeInsideItsArgument) {
  struct SCase {
    const char* exec;
    std::vector<std::string> argv;
  } const cases[] = {
      {"prog %i %o %s", {"prog", kRequest.strInputPath, "/out/thumbnail.png", "128"}},
      {"prog %u", {"prog", "file:///data/a%20b/c'd%22.png"}},
      {"prog --size=%sx%s -o%o 100%%", {"prog", "--size=128x128", "-o/out/thumbnail.png", "100%"}},
      {"'/usr/bin/my prog' \"%i\" '%o'", {"/usr/bin/my prog", kRequest.strInputPath, "/out/thumbnail.png"}},
      {"prog %%s %%%s", {"prog", "%s", "%128"}},
  };
  for (const SCase& c : cases) {
    std::vector<std::string> argv;
    // The Exec line is streamed into each failure message so that a failing case names itself.
    EXPECT_EQ(CThumbnailerCommand::Build(c.exec, kRequest, argv), S_OK) << c.exec;
    EXPECT_EQ(argv, c.argv) << c.exec;
  }
}

// Empty and blank lines, an unclosed quote, an unknown code such as %x or %f, and a percent at the
// end of the line all give E_INVALIDARG.
TEST(ThumbnailerCommandTest, RefusesMalformedLinesAndUnknownCodes) {
  for (const char* exec : {"", "   ", "prog 'unbalanced", "prog \"unbalanced", "prog %x", "prog %f", "prog %",
                           "prog %i%"}) {
    // argv starts non-empty so the next check shows that a refused line leaves the output exactly
    // as it was, neither cleared nor half filled.
    std::vector<std::string> argv{"untouched"};
    EXPECT_EQ(CThumbnailerCommand::Build(exec, kRequest, argv), E_INVALIDARG) << exec;
    EXPECT_EQ(argv, std::vector<std::string>{"untouched"}) << exec;
  }
}

// The file names reach a real program unchanged, one argument each, and no
// shell ever sees them.
TEST(ThumbnailerCommandTest, HostileFileNamesReachTheProgramAsOneArgument) {
  CTestTree tree;
  const std::string strPwned = tree.Root() + "/pwned";
  const std::string strScript = tree.Files() + "/args.sh";
  const std::string strReport = tree.Root() + "/args";
  // The script writes its argument count and then each argument, each followed by "|", so a name
  // split at a space or newline would change the count from 2.
  WriteFile(strScript, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + strReport + "'\n", 0755);
  // Each name holds characters a shell would act on: command substitution, backticks, a newline, a
  // leading dash, separators, and percent codes that must not be expanded a second time.
  const std::string names[] = {
      "with spaces.png", "quotes'\"and\\.png", "$(touch " + strPwned + ").png", "`touch " + strPwned + "`.png",
      "new\nline.png", "-leading-dash.png", "semi;colon && pipe | ; rm -rf x.png", "%i %o %%.png",
  };
  for (const std::string& name : names) {
    const std::string strInput = tree.Files() + "/" + name;
    WriteFile(strInput, "x");
    const SThumbnailerRequest request{strInput, tree.Files() + "/out put.png", 64};
    std::vector<std::string> argv;
    ASSERT_EQ(CThumbnailerCommand::Build("'" + strScript + "' %i %o", request, argv), S_OK) << name;
    SThumbnailerLimits limits;
    // With the sandbox off, the script is free to write its report at the tree root, outside its
    // folder.
    limits.sandbox = SandboxMode::Off;
    ASSERT_EQ(CThumbnailerProcess::Run(argv, strInput, tree.Files(), limits), S_OK) << name;
    EXPECT_EQ(ReadFile(strReport), "2|" + strInput + "|" + request.strOutputPath + "|") << name;
    // This file could appear only if some shell ran the substitution inside a name.
    EXPECT_FALSE(std::filesystem::exists(strPwned)) << name;
  }
}

}  // namespace
