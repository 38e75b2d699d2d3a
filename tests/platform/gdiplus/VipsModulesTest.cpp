// libvips' format modules are loaded only when a picture needs one: each case
// decodes one picture in a fresh process (a child of this one, which never
// starts libvips itself) and looks at what that process has mapped.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../fixtures/photos/PhotoTestSupport.h"
#include "VectorPictures.h"
#include "platform/gdiplus/VipsDecoder.h"

using namespace PhotoTest;

namespace {

// What the modules map, by the start of their file names: the five modules
// of libvips ("vips-heif.so"…) and the libraries behind them.
const char* const kWatched[] = {"vips-", "libheif.", "libjxl.", "libMagickCore", "libpoppler", "libopenslide"};

// What a child process saw.
struct SReport {
  bool bExited = false;
  int width = 0;  // of the decoded thumbnail; 0 where it did not decode
  bool bFromSource = false;
  std::set<std::string> modules;    // "vips-heif"…
  std::set<std::string> libraries;  // of kWatched
  std::string vipsHome = "-";    // VIPSHOME after the decoding; "-" for none
};

std::set<std::string> WatchedMappings() {
  std::set<std::string> found;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const std::string name = std::filesystem::path(line.substr(line.find_last_of(' ') + 1)).filename().string();
    for (const std::string watched : kWatched) {
      if (name.rfind(watched, 0) != 0) continue;
      // A module by its name without ".so", a library by its kWatched entry.
      found.insert(watched == "vips-" ? name.substr(0, name.find('.')) : watched);
    }
  }
  return found;
}

// Runs in the child: asks for a loader from a source first (its own sniffing
// must load the module), then thumbnails the bytes and decodes every pixel.
std::string DecodeAndReport(const std::vector<BYTE>& bytes) {
  // A GLib critical (a misused module or type) ends the child.
  g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL);
  std::ostringstream report;
  if (!KVVips::Start()) return "not started\n";
  auto source = KVVips::SourceRef::Adopt(vips_source_new_from_memory(bytes.data(), bytes.size()));
  report << "source " << (KVVips::FindSourceLoader(source.Get(), KVVips::DecodeRoute::Photo) != nullptr) << "\n";
  KVVips::ImageRef thumbnail;
  double average = 0;
  if (KVVips::ThumbnailBuffer(bytes.data(), bytes.size(), 64, 64, VIPS_SIZE_BOTH, thumbnail,
                              KVVips::DecodeRoute::Photo) == 0 &&
      vips_avg(thumbnail.Get(), &average, nullptr) == 0) {
    report << "width " << vips_image_get_width(thumbnail.Get()) << "\n";
  }
  for (const std::string& name : WatchedMappings()) report << "maps " << name << "\n";
  const char* pszHome = std::getenv("VIPSHOME");
  report << "vipshome " << (pszHome ? pszHome : "-") << "\n";
  return report.str();
}

// Decodes the bytes in a new process; with bUserPrefix the process is given
// VIPSHOME first, as libvips itself would guess it.
SReport DecodeInChild(const std::vector<BYTE>& bytes, bool bUserPrefix = false) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  if (pid == 0) {
    close(fds[0]);
    if (bUserPrefix) vips_guess_prefix("", "VIPSHOME");
    const std::string report = DecodeAndReport(bytes);
    const ssize_t cbWritten = write(fds[1], report.data(), report.size());
    _exit(cbWritten == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string text;
  char chunk[512];
  for (ssize_t cb; (cb = read(fds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(cb));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  SReport report;
  report.bExited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::istringstream lines(text);
  for (std::string key, value; lines >> key >> value;) {
    if (key == "width") report.width = std::stoi(value);
    if (key == "source") report.bFromSource = value == "1";
    if (key == "maps") (value.rfind("vips-", 0) == 0 ? report.modules : report.libraries).insert(value);
    if (key == "vipshome") report.vipsHome = value;
  }
  return report;
}

std::vector<BYTE> BytesOf(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

void AppendBigEndian32(std::vector<BYTE>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<BYTE>(value >> shift));
}

// A JPEG XL code stream in the ISO base media container: the signature box,
// a "jxl " file type box, and the code stream box.
std::vector<BYTE> JxlContainer(const std::vector<BYTE>& codestream) {
  std::vector<BYTE> out = BytesOf(std::string("\0\0\0\x0CJXL \r\n\x87\n", 12));
  const std::vector<BYTE> fileType = BytesOf(std::string("\0\0\0\x14" "ftypjxl \0\0\0\0jxl ", 20));
  out.insert(out.end(), fileType.begin(), fileType.end());
  AppendBigEndian32(out, static_cast<std::uint32_t>(8 + codestream.size()));
  const std::vector<BYTE> boxType = BytesOf("jxlc");
  out.insert(out.end(), boxType.begin(), boxType.end());
  out.insert(out.end(), codestream.begin(), codestream.end());
  return out;
}

class VipsModulesTest : public ::testing::Test {
 protected:
  // AVIF and JPEG XL pictures made by libvips' own tool (from a process of
  // its own); empty where this machine has no encoder for one.
  static void SetUpTestSuite() {
    s_dir = std::filesystem::temp_directory_path() / ("kv_vips_modules_test." + std::to_string(getpid()));
    std::filesystem::create_directories(s_dir);
    for (const char* ext : {"avif", "jxl"}) {
      const std::filesystem::path out = s_dir / (std::string("quadrants.") + ext);
      const std::string command = "vips copy '" + PhotoPath("quadrants.png") + "' '" + out.string() + "' 2>/dev/null";
      if (std::system(command.c_str()) != 0) std::filesystem::remove(out);
    }
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }

  static std::vector<BYTE> Made(const char* name) {
    const std::filesystem::path file = s_dir / name;
    return std::filesystem::exists(file) ? ReadFile(file.string()) : std::vector<BYTE>{};
  }

  static std::filesystem::path s_dir;
};
std::filesystem::path VipsModulesTest::s_dir;

// Each picture maps the one module its format needs, or none; the modules of
// formats that no route decodes (PDF, slides) are never mapped.
TEST_F(VipsModulesTest, ADecodeMapsOnlyTheModuleItsFormatNeeds) {
  const std::vector<BYTE> jxl = Made("quadrants.jxl");
  const struct {
    const char* name;
    std::vector<BYTE> bytes;
    bool bDecodes, bFromSource;
    std::set<std::string> modules;
  } kCases[] = {
      {"jpeg", ReadFile(PhotoPath("quadrants.jpg")), true, true, {}},
      {"png", ReadFile(PhotoPath("quadrants.png")), true, true, {}},
      {"svg", BytesOf(VectorTest::BlueSquareSvg()), true, true, {}},
      {"heic", PhotoExists("quadrants.heic") ? ReadFile(PhotoPath("quadrants.heic")) : std::vector<BYTE>{}, true,
       true, {"vips-heif"}},
      {"avif", Made("quadrants.avif"), true, true, {"vips-heif"}},
      {"jxl code stream", jxl, true, true, {"vips-jxl"}},
      {"jxl container", jxl.empty() ? jxl : JxlContainer(jxl), true, true, {"vips-jxl"}},
      // BMP is never read from a source: the caller reads it into memory.
      {"bmp", ReadFile(PhotoPath("bmp_v3.bmp")), true, false, {"vips-magick"}},
      {"pdf", BytesOf(VectorTest::MinimalPdf()), false, false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.bytes.empty()) continue;  // no encoder for it on this machine
    const SReport report = DecodeInChild(c.bytes);
    ASSERT_TRUE(report.bExited);
    EXPECT_EQ(report.width, c.bDecodes ? 64 : 0);
    EXPECT_EQ(report.bFromSource, c.bFromSource);
    EXPECT_EQ(report.modules, c.modules);
    // Without a module, none of the libraries behind them (ImageMagick maps
    // more of them itself, such as libheif for its own HEIC reader).
    if (c.modules.empty()) {
      EXPECT_EQ(report.libraries, std::set<std::string>{});
    }
    EXPECT_EQ(report.vipsHome, "-") << "the environment is left as it was";
  }
}

// A process given VIPSHOME keeps libvips' own start: every module of that
// installation is loaded then, and pictures still decode through them.
TEST_F(VipsModulesTest, AGivenPrefixLoadsItsModulesAtStart) {
  const SReport report = DecodeInChild(ReadFile(PhotoPath("bmp_v3.bmp")), true);
  ASSERT_TRUE(report.bExited);
  EXPECT_EQ(report.width, 64);
  for (const char* module : {"vips-heif", "vips-jxl", "vips-magick", "vips-poppler"}) {
    EXPECT_EQ(report.modules.count(module), 1u) << module;
  }
  EXPECT_NE(report.vipsHome, "-");
}

}  // namespace
