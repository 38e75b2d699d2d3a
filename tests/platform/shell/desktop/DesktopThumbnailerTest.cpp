// Whole thumbnails from the desktop's thumbnailers: the thumbnailers here
// are shell scripts of the tests, each registered for PNG in a tree of its
// own, that copy the input picture to the output or misbehave.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

#include "DesktopTestSupport.h"
#include "platform/com/WinError.h"
#include "platform/shell/desktop/DesktopThumbnailer.h"
#include "platform/shell/desktop/ThumbnailerSandbox.h"

using namespace DesktopTest;

namespace {

// 64 × 32: the left half opaque red, the right half transparent.
bool MakeHalfRedPng(const std::string& strPath) {
  // xc:none makes a transparent 64 × 32 canvas; the rectangle from 0,0 to 31,31 fills the left 32
  // columns with red.
  return MakePng(strPath, "-size 64x32 xc:none -fill red -draw 'rectangle 0,0 31,31'");
}

std::uint32_t Crc32(const unsigned char* p, std::size_t cb) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < cb; ++i) {
    crc ^= p[i];
    // Bitwise reflected CRC-32, the kind PNG chunks carry: 0u - (crc & 1u) is all ones only when
    // the low bit is set, so the polynomial is XORed in only then, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  // The final inversion pairs with the all-ones start value, as standard CRC-32 requires.
  return ~crc;
}

// A small PNG whose header declares 30000 × 30000 pixels.
bool MakeHugeDeclaredPng(const std::string& strPath) {
  // Starts from a real 8 × 8 PNG so the rest of the file stays valid.
  if (!MakePng(strPath, "-size 8x8 xc:blue")) return false;
  std::string bytes = ReadFile(strPath);
  auto* p = reinterpret_cast<unsigned char*>(bytes.data());
  // Offsets 16 and 20 are the width and height in IHDR, after the 8-byte signature and the chunk's
  // 4-byte length and 4-byte type; each is written big-endian as 0x7530.
  for (int offset : {16, 20}) {
    const std::array<unsigned char, 4> size{0, 0, 0x75, 0x30};
    std::memcpy(p + offset, size.data(), size.size());
  }
  // The CRC covers the chunk type at offset 12 and its 13 data bytes, 17 in all; it must be
  // recomputed after the edit or the chunk fails its check.
  const std::uint32_t crc = Crc32(p + 12, 17);  // the chunk type and data
  // Stored big-endian at offset 29 = 12 + 4 + 13: i = 0 takes the top byte, crc >> 24.
  for (int i = 0; i < 4; ++i) p[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
  WriteFile(strPath, bytes);
  return true;
}

struct SPixel {
  int r, g, b;
};

SPixel PixelAt(HBITMAP h, int x, int y) {
  // Rows of width pixels at 4 bytes each, red first: for x = 3 and y = 2 in a bitmap 16 wide, the
  // offset is (2 * 16 + 3) * 4 = 140.
  const BYTE* p = h->rgba.data() + (static_cast<std::size_t>(y) * h->width + x) * 4;
  return {p[0], p[1], p[2]};
}

// Limits left at their defaults except a one-second timeout, so the hanging cases end quickly.
SThumbnailerLimits OneSecond() {
  SThumbnailerLimits limits;
  limits.timeout = std::chrono::seconds(1);
  return limits;
}

TEST(DesktopThumbnailerTest, FitsThePictureAndComposesItOverWhite) {
  CTestTree tree;
  const std::string strInput = tree.Files() + "/half red.png";
  if (!MakeHalfRedPng(strInput)) GTEST_SKIP() << "ImageMagick is not installed";
  tree.AddScript("copy", "cp \"$1\" \"$2\"");
  // The picture is fitted inside size × size and keeps its 2:1 shape, so 16 gives 16 × 8 and 40
  // gives 40 × 20. At 256 it stays 64 × 32 and is not enlarged.
  struct SCase {
    UINT size;
    int width, height;
  } const cases[] = {{16, 16, 8}, {40, 40, 20}, {64, 64, 32}, {256, 64, 32}};
  for (const SCase& c : cases) {
    HBITMAP hBitmap = nullptr;
    ASSERT_EQ(CDesktopThumbnailer::MakeThumbnail(strInput, c.size, &hBitmap), S_OK) << c.size;
    ASSERT_NE(hBitmap, nullptr);
    EXPECT_EQ(hBitmap->width, c.width) << c.size;
    EXPECT_EQ(hBitmap->height, c.height) << c.size;
    // Samples one eighth in from each side, away from the red edge. The transparent right half
    // must come out near white, composed over white.
    const SPixel left = PixelAt(hBitmap, c.width / 8, c.height / 2);
    const SPixel right = PixelAt(hBitmap, c.width - 1 - c.width / 8, c.height / 2);
    EXPECT_TRUE(left.r > 200 && left.g < 60 && left.b < 60) << c.size;
    EXPECT_TRUE(right.r > 240 && right.g > 240 && right.b > 240) << c.size;
    DeleteObject(hBitmap);
  }
  // No private folder may remain in TMPDIR after the calls.
  EXPECT_TRUE(tree.TmpLeftovers().empty());
}

TEST(DesktopThumbnailerTest, MisbehavingThumbnailersFailCleanly) {
  // A script called with "child" as $1 loops forever; the cases below start copies of themselves
  // that way to leave processes behind, one in its own session through setsid.
  const std::string strChildLoop = "[ \"$1\" = child ] && while :; do sleep 1; done\n";
  struct SCase {
    const char* name;
    std::string body;
    HRESULT expected;
    bool bHugeInput = false;
  } const cases[] = {
      {"hangs", "exec sleep 1000", CDesktopThumbnailer::kTimedOut},
      {"hangs with children", strChildLoop + "\"$0\" child & setsid \"$0\" child & wait", CDesktopThumbnailer::kTimedOut},
      {"leaves a hanging child", strChildLoop + "cp \"$1\" \"$2\"; \"$0\" child & exit 0", S_OK},
      {"crashes", "cp \"$1\" \"$2\"; kill -SEGV $$", E_FAIL},
      {"fails after writing", "cp \"$1\" \"$2\"; exit 1", E_FAIL},
      {"writes nothing", "exit 0", E_FAIL},
      {"writes garbage", "echo 'not a picture at all' > \"$2\"", E_FAIL},
      {"writes an empty file", ": > \"$2\"", E_FAIL},
      {"links to a system file", "ln -s /etc/passwd \"$2\"", E_FAIL},
      {"links to a picture", "ln -s \"$1\" \"$2\"", E_FAIL},
      {"makes a folder", "mkdir \"$2\"", E_FAIL},
      {"makes a FIFO", "mkfifo \"$2\"", E_FAIL},
      {"writes a huge declared size", "cp \"$1\" \"$2\"", E_OUTOFMEMORY, true},
      {"litters its folder", "cp \"$1\" \"$2\"; echo x > \"$2.tmp\"; mkdir -p \"$HOME/a/b\"; chmod 000 \"$HOME/a\"",
       S_OK},
  };
  // A fresh tree for each case, so TMPDIR leftovers and processes are counted per case.
  for (const SCase& c : cases) {
    CTestTree tree;
    const std::string strInput = tree.Files() + "/input.png";
    const bool bMade = c.bHugeInput ? MakeHugeDeclaredPng(strInput) : MakeHalfRedPng(strInput);
    if (!bMade) GTEST_SKIP() << "ImageMagick is not installed";
    tree.AddScript("misbehaving", c.body);
    HBITMAP hBitmap = nullptr;
    EXPECT_EQ(CDesktopThumbnailer::MakeThumbnail(strInput, 32, OneSecond(), &hBitmap), c.expected) << c.name;
    // The bitmap is set exactly on S_OK and stays null on every failure; DeleteObject is called
    // with it either way.
    EXPECT_EQ(hBitmap != nullptr, c.expected == S_OK) << c.name;
    DeleteObject(hBitmap);
    EXPECT_TRUE(tree.TmpLeftovers().empty()) << c.name;
    // No process whose command line names this tree may remain, including the looping children a
    // script started.
    EXPECT_TRUE(tree.ProcessesOfTree().empty()) << c.name;
  }
}

TEST(DesktopThumbnailerTest, AThumbnailerWritingOutsideItsOutputIsContainedInTheSandbox) {
  CTestTree tree;
  const std::string strInput = tree.Files() + "/input.png";
  if (!MakeHalfRedPng(strInput)) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string strOutside = tree.Root() + "/outside";
  // The script writes to the tree's root both by absolute path and by climbing out of its output
  // path, then copies the picture as a normal thumbnailer would.
  tree.AddScript("escaping", "echo pwned > '" + strOutside + "'; echo pwned > \"$2/../../outside\"; cp \"$1\" \"$2\"");
  HBITMAP hBitmap = nullptr;
  EXPECT_EQ(CDesktopThumbnailer::MakeThumbnail(strInput, 32, &hBitmap), S_OK);
  DeleteObject(hBitmap);
  // Containment is checked only where bubblewrap can build a sandbox; elsewhere the test ends
  // after the thumbnail succeeds.
  if (CThumbnailerSandbox::Bubblewrap().empty()) GTEST_SKIP() << "bubblewrap cannot set up a sandbox here";
  EXPECT_FALSE(std::filesystem::exists(strOutside));
  EXPECT_FALSE(std::filesystem::exists(tree.Root() + "/outside"));
}

TEST(DesktopThumbnailerTest, ArgumentsTypesAndRegistrations) {
  CTestTree tree;
  const std::string strInput = tree.Files() + "/input.png";
  if (!MakeHalfRedPng(strInput)) GTEST_SKIP() << "ImageMagick is not installed";
  // Starts non-null so the test can see the zero-size call set it to null.
  HBITMAP hBitmap = reinterpret_cast<HBITMAP>(1);
  EXPECT_EQ(CDesktopThumbnailer::MakeThumbnail(strInput, 32, nullptr), E_INVALIDARG);
  EXPECT_EQ(CDesktopThumbnailer::MakeThumbnail(strInput, 0, &hBitmap), E_INVALIDARG);
  EXPECT_EQ(hBitmap, nullptr);
  EXPECT_EQ(CDesktopThumbnailer::MakeThumbnail("", 32, &hBitmap), E_INVALIDARG);
  // A folder as input is refused with E_INVALIDARG, and a missing file gives the not-found code.
  EXPECT_EQ(CDesktopThumbnailer::MakeThumbnail(tree.Files(), 32, &hBitmap), E_INVALIDARG);
  EXPECT_EQ(CDesktopThumbnailer::MakeThumbnail(tree.Files() + "/missing.png", 32, &hBitmap),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // Nothing registered for text, nor for content of no known type.
  const std::string strText = tree.Files() + "/notes.txt";
  WriteFile(strText, "plain words\n");
  EXPECT_EQ(CDesktopThumbnailer::MakeThumbnail(strText, 32, &hBitmap), CDesktopThumbnailer::kNoThumbnailer);
  const std::string strBlob = tree.Files() + "/blob";
  WriteFile(strBlob, std::string("\x01\x02\x03\xfe\xff\x00\x10", 7));
  EXPECT_EQ(CDesktopThumbnailer::MakeThumbnail(strBlob, 32, &hBitmap), CDesktopThumbnailer::kNoThumbnailer);
  tree.AddScript("copy", "cp \"$1\" \"$2\"");
  // An Exec line that does not parse is the thumbnailer's failure.
  CTestTree::AddEntry(tree.Data1(), "broken", "text/plain;", "cp 'unbalanced %i %o");
  EXPECT_EQ(CDesktopThumbnailer::MakeThumbnail(strText, 32, &hBitmap), E_FAIL);
  // Reached through a symbolic link, the file is its target.
  const std::string strLink = tree.Files() + "/link-without-extension";
  std::filesystem::create_symlink(strInput, strLink);
  // The link's name has no extension; success shows that the target PNG is the input used.
  EXPECT_EQ(CDesktopThumbnailer::MakeThumbnail(strLink, 32, &hBitmap), S_OK);
  DeleteObject(hBitmap);
}

TEST(DesktopThumbnailerTest, SeveralThumbnailsAtOnce) {
  CTestTree tree;
  const std::string strInput = tree.Files() + "/input.png";
  if (!MakeHalfRedPng(strInput)) GTEST_SKIP() << "ImageMagick is not installed";
  tree.AddScript("copy", "cp \"$1\" \"$2\"");
  // Each thread writes only its own slot, and the joins come before the reads.
  std::array<HRESULT, 4> results{};
  std::array<int, 4> widths{};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      HBITMAP hBitmap = nullptr;
      // Sizes 16, 32, 48 and 64; the 64 × 32 input is fitted to exactly that width.
      results[i] = CDesktopThumbnailer::MakeThumbnail(strInput, 16 * static_cast<UINT>(i + 1), &hBitmap);
      widths[i] = hBitmap ? hBitmap->width : 0;
      DeleteObject(hBitmap);
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i], S_OK) << i;
    EXPECT_EQ(widths[i], 16 * static_cast<int>(i + 1)) << i;
  }
  EXPECT_TRUE(tree.TmpLeftovers().empty());
}

TEST(DesktopThumbnailerTest, InstalledPixbufThumbnailer) {
  if (!std::filesystem::exists("/usr/share/thumbnailers/gdk-pixbuf-thumbnailer.thumbnailer"))
    GTEST_SKIP() << "gdk-pixbuf-thumbnailer is not installed";
  CTestTree tree;
  // Narrowed to /usr/share inside the tree's scope; it is destroyed before the tree, which then
  // puts back the value from before the test.
  CScopedEnv dirs("XDG_DATA_DIRS", "/usr/share");
  const std::string strInput = tree.Files() + "/photo.png";
  if (!MakePng(strInput, "-size 300x200 xc:green")) GTEST_SKIP() << "ImageMagick is not installed";
  HBITMAP hBitmap = nullptr;
  ASSERT_EQ(CDesktopThumbnailer::MakeThumbnail(strInput, 128, &hBitmap), S_OK);
  EXPECT_EQ(hBitmap->width, 128);
  // 300 × 200 fitted to a width of 128 gives 128 * 200 / 300 = 85.3, so the height is allowed
  // within 1 of 85.
  EXPECT_NEAR(hBitmap->height, 85, 1);
  // (64, 40) lies near the centre of the 128 × 85 result.
  const SPixel centre = PixelAt(hBitmap, 64, 40);
  EXPECT_TRUE(centre.g > 100 && centre.r < 40 && centre.b < 40);
  DeleteObject(hBitmap);
  EXPECT_TRUE(tree.TmpLeftovers().empty());
}

}  // namespace
