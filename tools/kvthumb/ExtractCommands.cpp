// kvthumb extract: one thumbnail from the extractor, written to a file.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "ExitStatus.h"
#include "FailureReason.h"
#include "JsonLine.h"
#include "IKVThumbnailIconExtractor.h"
#include "KVThumbCommand.h"
#include "KVThumbParser.h"
#include "ToolSupport.h"

namespace {

struct SExtractOptions {
  std::string uri;
  std::string output;
  LONG lSize = 256;
  LONG lFormat = Format_Any;
  bool bHaveFormatWord = false;
  bool bHaveMediaType = false;
  std::string mediaType;
  bool bJson = false;  // the outcome as one JSON object on stdout
};

const char* SourceText(KVTHUMBNAIL_EXTRACT_SOURCE eSource) {
  switch (eSource) {
    case KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN: return "Unknown";
    case KVTHUMBNAIL_EXTRACT_SOURCE_ORIGINAL: return "Original";
    case KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT: return "MetaDataDirect";
    case KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_URI: return "MetaDataUri";
    case KVTHUMBNAIL_EXTRACT_SOURCE_SHELL: return "Shell";
  }
  return "<invalid source>";
}

// The format words of -f, each the low byte of the format word.
std::string TakeFormatName(const std::string& name, LONG& lFormat) {
  static const struct { const char* name; LONG value; } kFormats[] = {
      {"any", Format_Any}, {"bmp", Format_BMP}, {"png", Format_PNG},
      {"jpeg-lq", Format_JPEG_LQ}, {"jpeg-hq", Format_JPEG_HQ}};
  for (const auto& f : kFormats) {
    if (name == f.name) {
      lFormat = (lFormat & ~0xFF) | f.value;
      return {};
    }
  }
  return "unknown format " + name;
}

// The flags, each a bit of the format word.
constexpr struct { const char* name; LONG flag; } kFlags[] = {
    {"--prefer-exif", KVTHUMBNAIL_FLAG_PREFER_EXIF},     {"--allow-smaller", KVTHUMBNAIL_FLAG_ALLOW_SMALLER},
    {"--use-shell", KVTHUMBNAIL_FLAG_USE_SHELL},         {"--shell-only", KVTHUMBNAIL_FLAG_SHELL_ONLY},
    {"--no-icons", KVTHUMBNAIL_FLAG_SHELL_NO_ICONS},     {"--no-thumbnails", KVTHUMBNAIL_FLAG_SHELL_NO_THUMBNAILS},
    {"--transparent", KVTHUMBNAIL_FLAG_ALLOW_TRANSPARENT}};

// The edge lengths the tool passes on; the component itself takes any LONG.
constexpr long long kMinSize = 1;
constexpr long long kMaxSize = 4096;

std::string TakeSize(const std::string& value, LONG& lSize) {
  long long n = 0;
  if (!ParseLong(value, n) || n < kMinSize || n > kMaxSize)
    return "size must be a number from " + std::to_string(kMinSize) + " to " + std::to_string(kMaxSize);
  lSize = static_cast<LONG>(n);
  return {};
}

// Any 32-bit pattern, written signed or unsigned.
std::string TakeFormatWord(const std::string& value, long long& formatWord) {
  if (!ParseLong(value, formatWord) || formatWord < -2147483648LL || formatWord > 0xFFFFFFFFLL)
    return "bad format word " + value;
  return {};
}

// The exit status when the command ends at its command line (help, or a
// usage error printed), else nothing. After "--" every word is the URI, even
// one that starts with "-".
std::optional<int> ParseArgs(const std::vector<std::string>& args, SExtractOptions& o) {
  CKVThumbParser parser("extract");
  for (const auto& f : kFlags) parser.Flag(f.name, [&o, flag = f.flag] { o.lFormat |= flag; });
  long long formatWord = 0;
  parser.Flag("--json", o.bJson)
      .Value("-o", o.output)
      .Value("-s", [&o](const std::string& value) { return TakeSize(value, o.lSize); })
      .Value("-f", [&o](const std::string& value) { return TakeFormatName(value, o.lFormat); })
      .Value("--format-word",
             [&](const std::string& value) {
               o.bHaveFormatWord = true;
               return TakeFormatWord(value, formatWord);
             })
      .Value("--media-type", [&o](const std::string& value) {
        o.mediaType = value;
        o.bHaveMediaType = true;
        return std::string();
      });
  if (const std::optional<int> exit = parser.Parse(args)) return exit;
  const std::vector<std::string>& uris = parser.Arguments();
  if (uris.size() > 1) return parser.Fail("more than one URI: " + uris[1]);
  if (uris.empty() || uris[0].empty()) return parser.Fail("missing URI");
  o.uri = uris[0];
  // An explicit format word is passed as it is, bad bits included: the
  // extractor is the one to judge it.
  if (o.bHaveFormatWord) o.lFormat = static_cast<LONG>(static_cast<unsigned long long>(formatWord) & 0xFFFFFFFFu);
  return std::nullopt;
}

// The file extension of an encoded picture, from its first bytes; the stream
// is left where it was.
const char* PictureExtension(IStream* pStream) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER here{};
  if (FAILED(pStream->Seek(zero, STREAM_SEEK_CUR, &here))) return "img";
  BYTE head[4] = {};
  ULONG cbRead = 0;
  const HRESULT hr = pStream->Read(head, sizeof head, &cbRead);
  LARGE_INTEGER back{};
  back.QuadPart = static_cast<LONGLONG>(here.QuadPart);
  pStream->Seek(back, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr) || cbRead < 2) return "img";
  if (head[0] == 0xFF && head[1] == 0xD8) return "jpg";
  if (head[0] == 0x89 && head[1] == 'P') return "png";
  if (head[0] == 'B' && head[1] == 'M') return "bmp";
  return "img";
}

// The default output: the file name with ".thumbnail.<ext>", in the current folder.
std::string DefaultOutput(const std::string& uri, IStream* pStream) {
  std::string name = uri.substr(uri.find_last_of('/') + 1);
  if (name.empty()) name = "thumbnail";
  return name + ".thumbnail." + PictureExtension(pStream);
}

int RunExtract(const std::vector<std::string>& args) {
  SExtractOptions o;
  if (const std::optional<int> exit = ParseArgs(args, o)) return *exit;
  const std::string what = "extracting a thumbnail of " + o.uri;
  const auto start = std::chrono::steady_clock::now();
  // With --json: the URI, the written file, the source and the outcome.
  const auto printJson = [&](const std::string& path, const char* source, HRESULT hrResult,
                             const std::string& explanation) {
    if (!o.bJson) return;
    CJsonLine line;
    line.Add("uri", o.uri).Add("path", path).Add("source", source);
    AddOutcome(line, hrResult, explanation,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    line.Print();
  };
  if (RefuseNonRegularSource(what, o.uri)) {
    printJson({}, "", E_INVALIDARG, CFailureReason::CheckSource(o.uri));
    return 1;
  }
  CComApartment apartment;
  CComPtr<IKVThumbnailIconExtractor> extractor;
  HRESULT hr = CreateComponentObject(CLSID_KVThumbnailIconExtractor, extractor);
  if (FAILED(hr)) {
    PrintFailure("creating the extractor", hr);
    return kExitEnvironment;
  }
  CComBSTR uri(Utf8ToWide(o.uri));
  CComBSTR mediaType;
  if (o.bHaveMediaType) mediaType = CComBSTR(Utf8ToWide(o.mediaType));
  KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
  CComPtr<IStream> stream;
  hr = extractor->ExtractThumbnailWithSource(uri, mediaType, o.lSize, o.lFormat, &eSource, &stream);
  if (FAILED(hr)) {
    // Only the own extractors route on the media type.
    const bool bOwnExtractors = !(o.lFormat & KVTHUMBNAIL_FLAG_SHELL_ONLY);
    const std::string explanation = CFailureReason::Explain({o.uri, hr, bOwnExtractors, o.mediaType, {}});
    PrintFailure(what, hr, explanation);
    printJson({}, "", hr, explanation);
    return 1;
  }
  const std::string output = o.output.empty() ? DefaultOutput(o.uri, stream) : o.output;
  if (!WritePicture("extract", stream, output)) {
    printJson({}, SourceText(eSource), E_FAIL, "the picture could not be written to " + output);
    return 1;
  }
  if (o.bJson) {
    // stdout holds only the JSON line, or only the picture.
    if (output == "-") std::fprintf(stderr, "%s\n", SourceText(eSource));
    else printJson(output, SourceText(eSource), S_OK, {});
    return 0;
  }
  // The source goes to stdout unless the picture does.
  std::fprintf(output == "-" ? stderr : stdout, "%s\n", SourceText(eSource));
  if (output != "-" && o.output.empty()) std::printf("%s\n", output.c_str());
  return 0;
}

const KVThumbCommandRegistration kExtract({
    "extract",
    "extract [--] URI [-o OUT|-] [-s SIZE] [-f any|bmp|png|jpeg-lq|jpeg-hq] [--prefer-exif] [--allow-smaller] "
    "[--use-shell] [--shell-only] [--no-icons] [--no-thumbnails] [--transparent] [--format-word N] "
    "[--media-type TEXT] [--json]",
    "makes one thumbnail (SIZE a number from 1 to 4096, default 256; format any) and prints the source that "
    "delivered it; OUT may be a file, a link, a FIFO or a character device",
    RunExtract,
});

}  // namespace
