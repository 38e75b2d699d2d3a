// TagLib's debug messages go to the runtime log under "TagLib", and to
// standard error only with KVTHUMB_DEBUG. Debian's TagLib is built without
// its debug messages, so the test speaks through the installed listener as
// TagLib would ("TagLib: <text>\n").
#include <gtest/gtest.h>

#include "family/RoRezuVezo/Media/TagLibMessages.h"
#include "platform/system/LibraryMessageChild.h"

namespace {

void SpeakThroughTagLib() {
  RoRezuVezo::RouteTagLibMessages();
  RoRezuVezo::TagLibMessageListener().printMessage("TagLib: ID3v2 frame of 9999 bytes in a tag of 20\n");
}

TEST(TagLibMessages, GoToTheLogAndToStandardErrorOnlyWhenAskedFor) {
  const struct {
    bool debug;
    std::string stderrText;
  } kCases[] = {{false, ""}, {true, "TagLib: ID3v2 frame of 9999 bytes in a tag of 20\n"}};
  for (const auto& c : kCases) {
    const SChildMessages result = RunWithLibraryMessages(c.debug, SpeakThroughTagLib);
    ASSERT_EQ(0, result.exitCode);
    EXPECT_EQ(c.stderrText, result.stderrText);
    EXPECT_NE(std::string::npos, result.log.find("SEV: 2, CAT: TagLib, ")) << result.log;
    EXPECT_NE(std::string::npos, result.log.find("MSG: ID3v2 frame of 9999 bytes in a tag of 20\n")) << result.log;
  }
}

}  // namespace
