// The desktop's MIME type of a file, from its name and its first bytes.
#include <gtest/gtest.h>

#include "DesktopTestSupport.h"
#include "platform/shell/desktop/ContentTypeGuess.h"
#include "platform/shell/desktop/DesktopThumbnailer.h"

using namespace DesktopTest;

namespace {

// The explicit length of 29 keeps the embedded NUL bytes, which would otherwise end the literal at
// the first one.
const std::string kPngHead("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29);

TEST(ContentTypeGuessTest, GuessesFromNameAndBytes) {
  CTestTree tree;
  std::string binary(256, '\0');
  // Byte i is (i * 7 + 3) mod 256: i = 0 gives 3, i = 1 gives 10, i = 37 gives 262 - 256 = 6. The
  // case expects this content to give an empty type.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7 + 3);
  struct SCase {
    const char* name;
    std::string bytes;
    const char* expected;
  } const cases[] = {
      {"picture.png", kPngHead, "image/png"},
      {"no-extension", kPngHead, "image/png"},  // the bytes alone
      {"notes.txt", "plain words\n", "text/plain"},
      {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"blob", binary, ""},  // nothing known: empty
  };
  for (const SCase& c : cases) {
    const std::string strPath = tree.Files() + "/" + c.name;
    WriteFile(strPath, c.bytes);
    // The table is checked through the thumbnailer's MimeTypeOf, and the lines below call
    // CContentTypeGuess directly.
    EXPECT_EQ(CDesktopThumbnailer::MimeTypeOf(strPath), c.expected) << c.name;
  }
  // A file that cannot be read is guessed by its name.
  EXPECT_EQ(CContentTypeGuess::MimeTypeOf(tree.Files() + "/missing.png"), "image/png");
  // A folder gives an empty type.
  EXPECT_EQ(CContentTypeGuess::MimeTypeOf(tree.Files()), "");
}

TEST(ContentTypeGuessTest, IsAFollowsSubclassesAndAliases) {
  // IsA holds for a type itself, along subclasses such as svg to xml and C source to plain text,
  // and along aliases such as x-bmp to bmp, but not in the reverse direction. An empty name on
  // either side gives false.
  struct SCase {
    const char* type;
    const char* supertype;
    bool expected;
  } const cases[] = {
      {"image/png", "image/png", true},          {"image/svg+xml", "application/xml", true},
      {"text/x-csrc", "text/plain", true},       {"image/x-bmp", "image/bmp", true},
      {"image/png", "text/plain", false},        {"text/plain", "text/x-csrc", false},
      {"", "image/png", false},                  {"image/png", "", false},
  };
  for (const SCase& c : cases)
    EXPECT_EQ(CContentTypeGuess::IsA(c.type, c.supertype), c.expected) << c.type << " is a " << c.supertype;
}

}  // namespace
