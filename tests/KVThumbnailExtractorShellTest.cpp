// The shell extractor and the dispatcher's shell step, with the tests' own
// desktop (shell/ShellTestEnvironment.h): a text file, which no own
// extractor takes, gets a red picture of the size the thumbnailer is asked
// for, or the theme's blue icon of text files.
#include "KVThumbnailExtractorShell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "KVThumbnailIconExtractor.h"
#include "platform/com/Com.h"
#include "platform/gdiplus/GdiPlus.h"
#include "shell/ShellTestEnvironment.h"

namespace {

namespace fs = std::filesystem;

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CShellTestEnvironment);

std::wstring Notes() { return CShellTestEnvironment::Notes().wstring(); }

// The colour at a point given in fractions of the picture's size: 'R', 'B',
// or '?'.
char ColourAt(Gdiplus::Image& image, double dX, double dY) {
  Gdiplus::Bitmap one(1, 1, Gdiplus::PixelFormat32bppARGB);
  Gdiplus::Graphics graphics(&one);
  const INT x = static_cast<INT>(image.GetWidth() * dX), y = static_cast<INT>(image.GetHeight() * dY);
  graphics.DrawImage(&image, Gdiplus::Rect(0, 0, 1, 1), x, y, 1, 1, Gdiplus::UnitPixel);
  HBITMAP hbm = nullptr;
  if (one.GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &hbm) != Gdiplus::Ok || !hbm) return '?';
  const BYTE r = hbm->rgba[0], g = hbm->rgba[1], b = hbm->rgba[2];
  DeleteObject(hbm);
  if (r > 200 && g < 60 && b < 60) return 'R';
  if (b > 200 && r < 60 && g < 60) return 'B';
  return '?';
}

char MiddleColour(Gdiplus::Image& image) { return ColourAt(image, 0.5, 0.5); }

struct SShellCall {
  KVExtractStatus eStatus = KVExtractStatusNotTried;
  KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
  KVPicturePtr picture;
};

SShellCall Shell(const std::wstring& strUri, LONG lSize, bool bIcons, bool bThumbnails) {
  SShellCall call;
  call.eStatus = CKVThumbnailExtractorShell().ExtractThumbnail(strUri, MetaData::CMediaTypeInfo(), lSize,
                                                                &call.eSource, call.picture, bIcons, bThumbnails);
  return call;
}

TEST(KVThumbnailExtractorShellTest, ThumbnailsAndIconsAsTheFlagsAllow) {
  const struct {
    const char* pszCase;
    LONG lSize;
    bool bIcons, bThumbnails;
    KVExtractStatus eStatus;
    char cColour;
    UINT uSide;  // the longer side of the picture
  } cases[] = {
      {"thumbnail", 128, true, true, KVExtractStatusSucceeded, 'R', 128},
      {"the item route asks for 256 at most", 512, true, true, KVExtractStatusSucceeded, 'R', 256},
      {"thumbnails only", 96, false, true, KVExtractStatusSucceeded, 'R', 96},
      {"icons only", 64, true, false, KVExtractStatusSucceeded, 'B', 64},
      {"neither", 64, false, false, KVExtractStatusFailed, '?', 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszCase);
    const SShellCall call = Shell(Notes(), c.lSize, c.bIcons, c.bThumbnails);
    EXPECT_EQ(call.eStatus, c.eStatus);
    EXPECT_EQ(call.eSource, KVTHUMBNAIL_EXTRACT_SOURCE_SHELL);
    if (c.eStatus != KVExtractStatusSucceeded) {
      EXPECT_FALSE(call.picture);
      continue;
    }
    ASSERT_TRUE(call.picture);
    EXPECT_EQ(std::max(call.picture->GetWidth(), call.picture->GetHeight()), c.uSide);
    EXPECT_EQ(MiddleColour(*call.picture), c.cColour);
  }
}

TEST(KVThumbnailExtractorShellTest, UrisThatAreNoLocalFilesFail) {
  const std::wstring strLong = L"/" + std::wstring(999, L'a');  // exactly 1,000 characters
  const std::wstring cases[] = {strLong, L"ftp://example.org/notes.txt", L"", L"relative-name",
                                (CShellTestEnvironment::Root() / "missing.txt").wstring()};
  for (const std::wstring& strUri : cases) {
    const SShellCall call = Shell(strUri, 128, true, true);
    EXPECT_EQ(call.eStatus, KVExtractStatusFailed) << strUri.substr(0, 40).c_str();
    EXPECT_EQ(call.eSource, KVTHUMBNAIL_EXTRACT_SOURCE_SHELL);
    EXPECT_FALSE(call.picture);
  }
}

// Through the extractor object: the shell answers when the own extractors
// have nothing, and only when the format word allows it.
TEST(KVThumbnailExtractorShellTest, TheDispatcherAsksTheShellLastAndOnlyWhenAllowed) {
  CComObject<CKVThumbnailIconExtractor>* p = nullptr;
  ASSERT_EQ(S_OK, CComObject<CKVThumbnailIconExtractor>::CreateInstance(&p));
  CComPtr<IKVThumbnailIconExtractor> pExtractor(p);
  const CComBSTR bstrUri(Notes().c_str());
  for (const LONG lFlags : {LONG{0}, static_cast<LONG>(KVTHUMBNAIL_FLAG_USE_SHELL)}) {
    CComPtr<IStream> pStream;
    KVTHUMBNAIL_EXTRACT_SOURCE eSource{};
    const HRESULT hr = pExtractor->ExtractThumbnailWithSource(bstrUri, nullptr, 128, Format_PNG | lFlags, &eSource,
                                                              &pStream);
    if (!lFlags) {
      EXPECT_TRUE(FAILED(hr));
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(eSource, KVTHUMBNAIL_EXTRACT_SOURCE_SHELL);
    Gdiplus::Image image(pStream);
    EXPECT_EQ(image.GetWidth(), 128u);
    EXPECT_EQ(MiddleColour(image), 'R');
  }
}

// A JPEG the image library cannot decode, with a thumbnailer of the tests'
// own for JPEG: the image-processing extractor fails, and the shell's
// picture is what the call returns.
TEST(KVThumbnailExtractorShellTest, AShellPictureAnswersAfterTheImageLibraryFailed) {
  const fs::path broken = CShellTestEnvironment::Root() / "broken.jpg";
  std::ofstream(broken, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) << std::string(200, 'x');
  const fs::path thumbnailer = CShellTestEnvironment::Root() / "data" / "thumbnailers" / "kvtest-jpeg.thumbnailer";
  std::ofstream(thumbnailer) << "[Thumbnailer Entry]\nExec=" << CShellTestEnvironment::Thumbnailer().string()
                             << " %s %o\nMimeType=image/jpeg;\n";
  CComObject<CKVThumbnailIconExtractor>* p = nullptr;
  ASSERT_EQ(S_OK, CComObject<CKVThumbnailIconExtractor>::CreateInstance(&p));
  CComPtr<IKVThumbnailIconExtractor> pExtractor(p);
  CComPtr<IStream> pStream;
  KVTHUMBNAIL_EXTRACT_SOURCE eSource{};
  const HRESULT hr = pExtractor->ExtractThumbnailWithSource(CComBSTR(broken.wstring().c_str()), nullptr, 64,
                                                            Format_PNG | KVTHUMBNAIL_FLAG_USE_SHELL, &eSource, &pStream);
  fs::remove(thumbnailer);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(eSource, KVTHUMBNAIL_EXTRACT_SOURCE_SHELL);
  Gdiplus::Image image(pStream);
  EXPECT_EQ(MiddleColour(image), 'R');
}


// The thumbnailers a Debian desktop has, on documents made here: each gives
// its picture of the document (red above blue), not an icon.
TEST(KVThumbnailExtractorShellTest, TheDesktopsThumbnailersDrawDocuments) {
  const fs::path folder = CShellTestEnvironment::Root() / "documents";
  ASSERT_EQ(0, std::system(("python3 " KV_SOURCE_DIR "/tests/shell/make_documents.py " + folder.string()).c_str()));
  const struct {
    const char* pszFile;
    const char* pszProgram;
  } cases[] = {{"report.pdf", "/usr/bin/evince-thumbnailer"},
               {"letter.odt", "/usr/bin/gsf-office-thumbnailer"},
               {"book.epub", "/usr/bin/gnome-epub-thumbnailer"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszFile);
    if (access(c.pszProgram, X_OK) != 0) {
      ADD_FAILURE() << c.pszProgram << " is not installed (scripts/install-deps.sh installs it)";
      continue;
    }
    const SShellCall call = Shell((folder / c.pszFile).wstring(), 128, false, true);
    ASSERT_EQ(call.eStatus, KVExtractStatusSucceeded);
    ASSERT_TRUE(call.picture);
    EXPECT_EQ(std::max(call.picture->GetWidth(), call.picture->GetHeight()), 128u);
    EXPECT_EQ(ColourAt(*call.picture, 0.5, 0.3), 'R');
    EXPECT_EQ(ColourAt(*call.picture, 0.5, 0.75), 'B');
  }
}

}  // namespace
