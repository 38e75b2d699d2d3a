// The whole extractor on a file holding the input: media type detection, then
// the photo route (image-processing library) or the cover-art route of the
// metadata library, the frame grab (which finds no video engine in this
// build and fails at once), and the final scaling and encoding. The desktop
// shell is never asked: it runs outside programs.
//
// Input: one byte choosing the format word, one byte choosing the size, then
// the file's bytes. The extractor takes URIs only, so the bytes are written to
// a file of the target's private folder first.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "FuzzFolders.h"
#include "FuzzRequire.h"
#include "KVThumbnailIconExtractor.h"
#include "platform/com/Com.h"

namespace {

using KVFuzz::Require;

constexpr LONG kSizes[] = {0, 1, 16, 64, 128, 256};
constexpr LONG kFlags[] = {KVTHUMBNAIL_FLAG_PREFER_EXIF, KVTHUMBNAIL_FLAG_ALLOW_SMALLER,
                           KVTHUMBNAIL_FLAG_ALLOW_TRANSPARENT};

// Formats 0 to 5 (5 is not one) and the flags that change the own routes.
LONG FormatWord(uint8_t choice) {
  LONG word = choice % 6;
  for (size_t i = 0; i < std::size(kFlags); ++i) {
    if (choice & (0x08 << i)) word |= kFlags[i];
  }
  return word;
}

std::filesystem::path g_file;
CComPtr<IKVThumbnailIconExtractor> g_extractor;

void WriteFile(const uint8_t* data, size_t size) {
  std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Require(static_cast<bool>(out));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = KVFuzz::UsePrivateFolders() / "input";
  CComObject<CKVThumbnailIconExtractor>* p = nullptr;
  Require(SUCCEEDED(CComObject<CKVThumbnailIconExtractor>::CreateInstance(&p)));
  g_extractor = p;
  // Released before the library's own statics go.
  std::atexit([] { g_extractor.Release(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  WriteFile(data + 2, size - 2);
  CComBSTR uri(g_file.wstring());
  KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
  CComPtr<IStream> stream;
  const HRESULT hr = g_extractor->ExtractThumbnailWithSource(uri, nullptr, kSizes[data[1] % std::size(kSizes)],
                                                             FormatWord(data[0]), &eSource, &stream);
  // A failure hands out no stream.
  Require(SUCCEEDED(hr) || !stream);
  return 0;
}
