// The words kvthumb finds for a failure, from system errors, result codes,
// sources and media types.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "FailureReason.h"

namespace {

namespace fs = std::filesystem;

// Each row pairs an input with the exact words expected, and an empty string is the expected
// answer for codes that map to no reason. ENOENT and ENOTDIR give the same words, so a path
// through a regular file reads as a missing file.
TEST(FailureReason, SystemErrorsAndResultCodes) {
  const struct {
    int err;
    const char* words;
  } errors[] = {{ENOENT, "no such file"},
                {ENOTDIR, "no such file"},
                {EISDIR, "not a regular file"},
                {EACCES, "permission denied"},
                {EPERM, "permission denied"},
                {ENOSPC, "no space left on the device"},
                {EDQUOT, "no space left on the device"},
                {EINVAL, ""},
                {0, ""}};
  // Rows share their words, so the errno value is streamed to tell a failing row apart.
  for (const auto& e : errors) EXPECT_EQ(CFailureReason::FromErrno(e.err), e.words) << e.err;

  // With the top bit set these hex literals are unsigned, so each is cast to HRESULT. Each
  // condition is checked in both forms named beside it, and both must give the same words.
  const struct {
    HRESULT hr;
    const char* words;
  } results[] = {
      {static_cast<HRESULT>(0x80070002), "no such file"},                 // ERROR_FILE_NOT_FOUND
      {static_cast<HRESULT>(0x80030003), "no such file"},                 // STG_E_PATHNOTFOUND
      {static_cast<HRESULT>(0x80070005), "permission denied"},            // E_ACCESSDENIED
      {static_cast<HRESULT>(0x80030005), "permission denied"},            // STG_E_ACCESSDENIED
      {static_cast<HRESULT>(0x80070070), "no space left on the device"},  // ERROR_DISK_FULL
      {static_cast<HRESULT>(0x80030070), "no space left on the device"},  // STG_E_MEDIUMFULL
      {static_cast<HRESULT>(0x80004005), ""},                             // E_FAIL says nothing
      {static_cast<HRESULT>(0x80070057), ""},                             // E_INVALIDARG
      {static_cast<HRESULT>(0x00000002), ""},                             // a success
  };
  // std::hex logs a failing code in the same hex form as the table.
  for (const auto& r : results) EXPECT_EQ(CFailureReason::FromResult(r.hr), r.words) << std::hex << r.hr;
}

// A plain path or a file URI on this host comes back as a local path with %20 decoded to a space.
// Another host or another scheme gives "", which means not local.
TEST(FailureReason, LocalPathsOfSources) {
  const struct {
    const char* uri;
    const char* path;
  } cases[] = {
      {"/media/a photo.jpg", "/media/a photo.jpg"},
      {"file:///media/a%20photo.jpg", "/media/a photo.jpg"},
      {"file://localhost/media/x.jpg", "/media/x.jpg"},
      {"file://server/share/x.jpg", ""},
      {"http://example.invalid/x.jpg", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CFailureReason::LocalPath(c.uri), c.path) << c.uri;
}

// The expected strings show that an empty media type is written as "(unknown)", that empty braces
// count as having no extractor, and that a type with a stream inside the braces counts as having
// one that failed.
TEST(FailureReason, MediaTypesWithAndWithoutAnExtractor) {
  EXPECT_EQ(CFailureReason::FromMediaType(""), "no extractor for this media type (unknown)");
  EXPECT_EQ(CFailureReason::FromMediaType("CONTAINER.TEXT{}"), "no extractor for this media type (CONTAINER.TEXT{})");
  EXPECT_EQ(CFailureReason::FromMediaType("CONTAINER.JPEG{IMAGE.JPEG}"),
            "the extractor for this media type made no picture (CONTAINER.JPEG{IMAGE.JPEG})");
  EXPECT_EQ(CFailureReason::FromMediaType("CONTAINER.MP3{AUDIO.MPEG1_L3}"),
            "the extractor for this media type made no picture (CONTAINER.MP3{AUDIO.MPEG1_L3})");
  // Kind drops the bracketed media type so reasons can be counted by kind; a reason with no
  // brackets comes back whole.
  EXPECT_EQ(CFailureReason::Kind("no extractor for this media type (CONTAINER.TEXT{})"),
            "no extractor for this media type");
  EXPECT_EQ(CFailureReason::Kind("no such file"), "no such file");
}

TEST(FailureReason, SourcesAndStoreFoldersOnDisk) {
  // The process id in the name keeps runs of the test binary from sharing a folder.
  const fs::path dir = fs::temp_directory_path() / ("kvthumb-reason-" + std::to_string(::getpid()));
  // Only dir is made; Tarn and .thumbnails below it never exist, so the store folder check must
  // climb two levels to reach dir.
  fs::create_directories(dir);
  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(CFailureReason::CheckSource((dir / "file").string()), "");
  EXPECT_EQ(CFailureReason::CheckSource((dir / "missing").string()), "no such file");
  // Opening a path below a regular file fails with ENOTDIR, which maps to "no such file" as in the
  // first test.
  EXPECT_EQ(CFailureReason::CheckSource((dir / "file" / "below").string()), "no such file");
  // A folder exists but is refused as a source.
  EXPECT_EQ(CFailureReason::CheckSource(dir.string()), "not a regular file");
  // A store folder that is not made yet is judged by the folder it will be
  // made in.
  EXPECT_EQ(CFailureReason::CheckStoreFolder((dir / "Tarn" / ".thumbnails" / "large").string()), "");
  // EXPECT_EQ does not end the test, so this cleanup still runs when a check above fails.
  fs::remove_all(dir);
}

}  // namespace
