// kvthumb mediatype and kvthumb metadata: what the metadata library reads
// from a media file, as the extractor's media-type detection and cover-art
// extractor see it.
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "FailureReason.h"
#include "JsonLine.h"
#include "Helper/RoRezuVezoHandlerReleaser2.h"
#include "KVThumbCommand.h"
#include "KVThumbParser.h"
#include "Toolkit/KVFoundation/BinaryReceiver.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "Toolkit/KVFoundation/MetaDataContainerImpl.h"
#include "Toolkit/KVFoundation/StringReceiver.h"
#include "ToolSupport.h"

namespace {

using RoRezuVezo::IMetaDataContainer;
using RoRezuVezo::IPropertyContainer;

// Exactly one URI and an optional "--json". The exit status when the command
// ends at its command line (help, or a usage error printed), else nothing.
std::optional<int> SingleUri(const char* pszCommand, const std::vector<std::string>& args, std::string& strUri,
                             bool& bJson) {
  // The parser is named after the command, so its help and error lines name it too.
  CKVThumbParser parser(pszCommand);
  parser.Flag("--json", bJson);
  if (const std::optional<int> exit = parser.Parse(args)) return exit;
  const std::vector<std::string>& uris = parser.Arguments();
  // The second word is named: for example, "a b" gives "more than one URI: b".
  if (uris.size() > 1) return parser.Fail("more than one URI: " + uris[1]);
  // An empty word ("") counts as a missing URI.
  if (uris.empty() || uris[0].empty()) return parser.Fail("missing URI");
  strUri = uris[0];
  return std::nullopt;
}

int RunMediaType(const std::vector<std::string>& args) {
  std::string strUri;
  bool bJson = false;
  if (const std::optional<int> exit = SingleUri("mediatype", args, strUri, bJson)) return *exit;
  // A refused source skips detection and leaves the text empty, which makes the exit status 1.
  const bool bRefused = RefuseNonRegularSource("reading the media type of " + strUri, strUri);
  const std::string strText = bRefused ? std::string() : DetectMediaType(strUri);
  // With --json a line is always printed, with an empty mediatype when the source was refused or
  // the type is unknown; plain output prints an empty line for an unknown type and nothing for a
  // refused source.
  if (bJson) {
    CJsonLine().Add("uri", strUri).Add("mediatype", strText).Print();
  } else if (!bRefused) {
    std::printf("%s\n", strText.c_str());
  }
  // An unknown type and a refused source both exit with 1.
  return strText.empty() ? 1 : 0;
}

// One line per value: control characters would split a value over lines.
std::string OneLine(const std::wstring& strText) {
  std::string out;
  // Works on UTF-8 bytes, and a backslash is doubled so that a real backslash-n in a value ("\\n")
  // stays distinct from an escaped newline ("\n").
  for (char c : WideToUtf8(strText)) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// The value as text, binary values by their size.
std::wstring ValueText(IPropertyContainer* pContainer, ULONG nIndex, const std::wstring& strKey) {
  RoRezuVezo::CStringReceiver text;
  pContainer->GetValueTextAt(nIndex, &text);
  // The text form is used first; only an empty text falls back to the raw bytes of the key.
  if (!text.GetValue().empty()) return text.GetValue();
  RoRezuVezo::CBinaryReceiver bytes;
  pContainer->GetBytes(strKey.c_str(), &bytes);
  // With neither text nor bytes, the value is empty.
  if (bytes.GetValue().empty()) return {};
  // For example, 1024 bytes are shown as "<1024 bytes>".
  return L"<" + std::to_wstring(bytes.GetValue().size()) + L" bytes>";
}

// The container's keys and values: "[TITLE]" and "KEY=VALUE" lines, or with
// pJson a JSON object of them appended to *pJson.
void PrintContainer(const char* pszTitle, IPropertyContainer* pContainer, std::string* pJson) {
  if (pJson) *pJson += "{";
  else std::printf("[%s]\n", pszTitle);
  for (ULONG i = 0; i < pContainer->GetCount(); ++i) {
    RoRezuVezo::CStringReceiver key;
    pContainer->GetKeyAt(i, &key);
    const std::wstring strValue = ValueText(pContainer, i, key.GetValue());
    // In JSON, values skip OneLine, since Quote escapes control characters itself; a comma goes
    // before every pair but the first.
    if (pJson) {
      *pJson += (i ? "," : "") + CJsonLine::Quote(WideToUtf8(key.GetValue())) + ":" +
                CJsonLine::Quote(WideToUtf8(strValue));
    } else {
      std::printf("%s=%s\n", OneLine(key.GetValue()).c_str(), OneLine(strValue).c_str());
    }
  }
  if (pJson) *pJson += "}";
}

HRESULT PrintStreams(IMetaDataContainer* pMetaData, std::string* pJson) {
  LONG lCount = 0;
  HRESULT hr = pMetaData->GetStreamCount(&lCount);
  // The bracket opens even when GetStreamCount failed, so the text is at least "[]".
  if (pJson) *pJson += "[";
  // The loop stops at the first failure, and that result is returned.
  for (LONG i = 0; SUCCEEDED(hr) && i < lCount; ++i) {
    CComPtr<IPropertyContainer> pStream;
    hr = pMetaData->GetStreamMetaData(i, &pStream);
    if (pJson && i) *pJson += ",";
    // Titles count from zero: "stream 0", "stream 1", and so on.
    if (SUCCEEDED(hr)) PrintContainer(("stream " + std::to_string(i)).c_str(), pStream, pJson);
  }
  if (pJson) *pJson += "]";
  return hr;
}

// Reads all keys of the file and prints the general container, then each
// stream's; with pLine they become its "general" object and "streams" array.
HRESULT PrintMetaData(const std::wstring& strUri, CJsonLine* pLine) {
  CComPtr<IStream> pStream;
  HRESULT hr = KVFCreateStreamOnUri(strUri.c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, &pStream);
  if (FAILED(hr)) return hr;
  RoRezuVezo::CRoRezuVezoHandlerReleaser2 handler;
  if (!handler) return E_POINTER;
  CComPtr<IMetaDataContainer> pMetaData(RoRezuVezo::CMetaDataContainerImpl::Create());
  if (!pMetaData) return E_OUTOFMEMORY;
  // The handler fills pMetaData from the stream.
  hr = handler->ExtractMetaDataFromStream(nullptr, pStream, pMetaData);
  if (FAILED(hr)) return hr;
  CComPtr<IPropertyContainer> pGeneral;
  hr = pMetaData->GetGeneralMetaData(&pGeneral);
  if (FAILED(hr)) return hr;
  std::string strGeneral, strStreams;
  // In plain output, the general container is printed at once, even if a stream fails later.
  PrintContainer("general", pGeneral, pLine ? &strGeneral : nullptr);
  hr = PrintStreams(pMetaData, pLine ? &strStreams : nullptr);
  // The JSON members are added only when every stream was read; otherwise the line carries just
  // the outcome.
  if (pLine && SUCCEEDED(hr)) pLine->AddJson("general", strGeneral).AddJson("streams", strStreams);
  return hr;
}

int RunMetaData(const std::vector<std::string>& args) {
  std::string strUri;
  bool bJson = false;
  if (const std::optional<int> exit = SingleUri("metadata", args, strUri, bJson)) return *exit;
  CJsonLine line;
  line.Add("uri", strUri);
  if (RefuseNonRegularSource("reading the metadata of " + strUri, strUri)) {
    // A refused source gets the invalid-argument code and the reason from CheckSource.
    if (bJson) line.Add("code", "0x80070057").Add("reason", CFailureReason::CheckSource(strUri)).Print();
    return 1;
  }
  HRESULT hr = E_UNEXPECTED;
  // Timing starts after the refusal check, so it counts only the reading.
  const auto start = std::chrono::steady_clock::now();
  try {
    hr = PrintMetaData(Utf8ToWide(strUri), bJson ? &line : nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvthumb metadata: %s\n", e.what());
    return 1;
  }
  std::string strReason;
  if (FAILED(hr)) {
    // The reason is worked out once and used both on stderr and in the JSON line.
    strReason = CFailureReason::Explain({strUri, hr});
    PrintFailure("reading the metadata of " + strUri, hr, strReason);
  }
  if (bJson) {
    // The elapsed time is given in seconds, as a double.
    AddOutcome(line, hr, strReason,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    line.Print();
  }
  return FAILED(hr) ? 1 : 0;
}

// Registered during static initialisation, so the command appears in help in its construction
// order.
const KVThumbCommandRegistration kMediaType({
    "mediatype",
    "mediatype [--json] [--] URI",
    "prints the textual media type the extractor routes on (an empty line and exit code 1 when unknown)",
    RunMediaType,
});

const KVThumbCommandRegistration kMetaData({
    "metadata",
    "metadata [--json] [--] URI",
    "prints every key and value the metadata library reads, general first, then each stream "
    "(binary values by their size)",
    RunMetaData,
});

}  // namespace
