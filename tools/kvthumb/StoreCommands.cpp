// kvthumb get, state, load, save, delete and batch: the thumbnail store as a
// client of the component sees it.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "BatchConcurrency.h"
#include "BatchMemory.h"
#include "ExitStatus.h"
#include "FailureReason.h"
#include "JsonLine.h"
#include "IKVThumbnailIconExtractor.h"
#include "IKVThumbnailIconStore.h"
#include "KVThumbCommand.h"
#include "StoreOptions.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "appfolders/TarnAppFolders.h"
#include "ToolSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The product line whose application folder holds the thumbnail stores.
constexpr LONG kStoreProductLine = 1028;

// The folder in which the store keeps pictures of the chosen size, named as
// the store names it: the product line's folder, then NAME/.thumblocal for a
// store of its own or .thumbnails for the shared one, then the size. Empty
// when the product line's folder cannot be resolved.
std::string StoreFolder(const SStoreOptions& o) {
  std::wstring strBase;
  if (FAILED(CTarnAppFolders(false).GetFolder(kStoreProductLine, strBase, nullptr))) return {};
  const fs::path path = fs::path(WideToUtf8(strBase)) /
                        (o.app.empty() ? fs::path(".thumbnails") : o.app / fs::path(".thumblocal"));
  const char* pszSize = StoreSizeName(o.eSize);
  return (pszSize ? path / pszSize : path).string();
}

HRESULT CreateStore(const SStoreOptions& o, CComPtr<IKVThumbnailIconStore>& pStore) {
  return CreateStoreCommandObject(o, CLSID_KVThumbnailIconStore, pStore);
}

// The store's own extraction never asks the desktop shell. With the shell
// allowed, any thumbnail that is not current is made by the extractor (its
// own extractors, then the shell) and handed to the store to keep, even over
// a fail marker, which records a failure of the store's own extraction only.
// When even the shell has no picture, the store answers as usual, so that
// the failure is remembered.
HRESULT GetThumbnailUsingShell(IKVThumbnailIconStore* pStore, IKVThumbnailIconExtractor* pExtractor, BSTR bstrUri,
                               BSTR bstrApp, KVTHUMBNAIL_SIZE eSize, CComBSTR& bstrPath) {
  LONG lState = KVTHUMBNAIL_STATE_NONE;
  const HRESULT hr = pStore->GetThumbnailState(bstrUri, bstrApp, eSize, &lState);
  if (FAILED(hr)) return hr;
  if (pExtractor && lState != KVTHUMBNAIL_STATE_VALID) {
    CComPtr<IStream> pPicture;
    const LONG lFormat = Format_Any | KVTHUMBNAIL_FLAG_USE_SHELL;
    if (SUCCEEDED(pExtractor->ExtractThumbnail(bstrUri, nullptr, static_cast<LONG>(eSize), lFormat, &pPicture)) &&
        pPicture) {
      pStore->SaveThumbnail(bstrUri, bstrApp, eSize, pPicture);
    }
  }
  return pStore->GetThumbnailUri(bstrUri, bstrApp, eSize, VARIANT_TRUE, &bstrPath);
}

// An extractor when the shell is allowed, else none; a failure to create it
// is printed.
CComPtr<IKVThumbnailIconExtractor> ShellExtractor(const SStoreOptions& o) {
  CComPtr<IKVThumbnailIconExtractor> pExtractor;
  if (!o.bUseShell) return pExtractor;
  const HRESULT hr = CreateStoreCommandObject(o, CLSID_KVThumbnailIconExtractor, pExtractor);
  if (FAILED(hr)) PrintFailure("creating the thumbnail extractor", hr);
  return pExtractor;
}

// A store of the calling thread's apartment, or a printed failure.
class CStoreSession {
 public:
  explicit CStoreSession(const SStoreOptions& o) {
    m_hr = CreateStore(o, m_pStore);
    if (FAILED(m_hr)) PrintFailure("creating the thumbnail store", m_hr);
  }
  bool Ok() const { return SUCCEEDED(m_hr); }
  IKVThumbnailIconStore* operator->() const { return m_pStore; }
  IKVThumbnailIconStore* Get() const { return m_pStore; }

 private:
  CComApartment m_apartment;
  CComPtr<IKVThumbnailIconStore> m_pStore;
  HRESULT m_hr = E_FAIL;
};

const char* StateName(LONG lState) {
  switch (lState) {
    case KVTHUMBNAIL_STATE_UNCHECKED: return "KVTHUMBNAIL_STATE_UNCHECKED";
    case KVTHUMBNAIL_STATE_NONE: return "KVTHUMBNAIL_STATE_NONE";
    case KVTHUMBNAIL_STATE_OUTDATED: return "KVTHUMBNAIL_STATE_OUTDATED";
    case KVTHUMBNAIL_STATE_FAILED: return "KVTHUMBNAIL_STATE_FAILED";
    case KVTHUMBNAIL_STATE_VALID: return "KVTHUMBNAIL_STATE_VALID";
  }
  return "<invalid state>";
}

// One store call per URI (the URI and the store's name as BSTRs); a failed
// call is printed as "WHAT URI failed" with its reason, and makes the exit
// code 1. bMakes: the call may extract a thumbnail and write it into the
// store, so a source that is no regular file is refused before it. With
// --json the call prints nothing itself but adds its fields to the URI's
// line (null otherwise), which is printed with its outcome.
using UriCall = std::function<HRESULT(IKVThumbnailIconStore*, BSTR, BSTR, CJsonLine*)>;
int ForEachUri(const SStoreOptions& o, const std::string& strWhat, bool bMakes, const UriCall& call) {
  CStoreSession store(o);
  if (!store.Ok()) return kExitEnvironment;
  const CComBSTR bstrApp(Utf8ToWide(o.app));
  const std::string strStoreFolder = bMakes ? StoreFolder(o) : std::string();
  int nExit = kExitSuccess;
  for (const std::string& strUri : o.positional) {
    CJsonLine line;
    line.Add("uri", strUri);
    CJsonLine* pLine = o.bJson ? &line : nullptr;
    const auto start = Clock::now();
    HRESULT hr = S_OK;
    std::string strReason;
    if (bMakes && RefuseNonRegularSource(strWhat + " " + strUri, strUri)) {
      hr = E_INVALIDARG;
      strReason = CFailureReason::CheckSource(strUri);
      nExit = std::max<int>(nExit, kExitItemFailed);
    } else {
      hr = call(store.Get(), CComBSTR(Utf8ToWide(strUri)), bstrApp, pLine);
    }
    if (FAILED(hr) && strReason.empty()) {
      strReason = CFailureReason::Explain({strUri, hr, bMakes, {}, strStoreFolder});
      PrintFailure(strWhat + " " + strUri, hr, strReason);
      nExit = std::max<int>(nExit, CFailureReason::IsEnvironmental(strReason) ? kExitEnvironment : kExitItemFailed);
    }
    if (!pLine) continue;
    AddOutcome(line, hr, strReason, std::chrono::duration<double>(Clock::now() - start).count());
    line.Print();
  }
  return nExit;
}

int RunGet(const std::vector<std::string>& args) {
  SStoreOptions o;
  constexpr unsigned kOptions = OptionSize | OptionApp | OptionNoExtract | OptionUseShell | OptionJson | OptionServer;
  if (const std::optional<int> exit = ParseStoreArgs("get", args, kOptions, 1, SIZE_MAX, o)) {
    return *exit;
  }
  const bool bMakes = !o.bNoExtract;
  CComPtr<IKVThumbnailIconExtractor> pExtractor;
  return ForEachUri(o, "getting the thumbnail of", bMakes, [&](IKVThumbnailIconStore* pStore, BSTR bstrUri,
                                                               BSTR bstrApp, CJsonLine* pLine) {
    CComBSTR bstrPath;
    if (bMakes && o.bUseShell && !pExtractor) pExtractor = ShellExtractor(o);
    const HRESULT hr =
        bMakes && o.bUseShell
            ? GetThumbnailUsingShell(pStore, pExtractor, bstrUri, bstrApp, o.eSize, bstrPath)
            : pStore->GetThumbnailUri(bstrUri, bstrApp, o.eSize, o.bNoExtract ? VARIANT_FALSE : VARIANT_TRUE, &bstrPath);
    const std::string strPath = SUCCEEDED(hr) ? WideToUtf8(bstrPath.ToWString()) : std::string();
    if (pLine) {
      pLine->Add("path", strPath);
    } else if (SUCCEEDED(hr)) {
      std::printf("%s\n", strPath.c_str());
    }
    return hr;
  });
}

int RunState(const std::vector<std::string>& args) {
  SStoreOptions o;
  constexpr unsigned kOptions = OptionSize | OptionApp | OptionJson;
  if (const std::optional<int> exit = ParseStoreArgs("state", args, kOptions, 1, SIZE_MAX, o)) {
    return *exit;
  }
  return ForEachUri(o, "asking the state of", false,
                    [&](IKVThumbnailIconStore* pStore, BSTR bstrUri, BSTR bstrApp, CJsonLine* pLine) {
                      LONG lState = 0;
                      const HRESULT hr = pStore->GetThumbnailState(bstrUri, bstrApp, o.eSize, &lState);
                      if (pLine) {
                        pLine->Add("state", SUCCEEDED(hr) ? StateName(lState) : "");
                        pLine->Add("value", SUCCEEDED(hr) ? static_cast<long long>(lState) : -1LL);
                      } else if (SUCCEEDED(hr)) {
                        std::printf("%s %d\n", StateName(lState), static_cast<int>(lState));
                      }
                      return hr;
                    });
}

int RunLoad(const std::vector<std::string>& args) {
  SStoreOptions o;
  if (const std::optional<int> exit = ParseStoreArgs("load", args, OptionSize | OptionApp | OptionOutput, 1, 1, o)) {
    return *exit;
  }
  if (o.output.empty()) {
    std::fprintf(stderr, "kvthumb load: -o OUT (or -o -) is required\n");
    return kExitUsage;
  }
  CStoreSession store(o);
  if (!store.Ok()) return kExitEnvironment;
  const std::string& strUri = o.positional[0];
  CComPtr<IStream> pStream;
  const HRESULT hr =
      store->LoadThumbnail(CComBSTR(Utf8ToWide(strUri)), CComBSTR(Utf8ToWide(o.app)), o.eSize, &pStream);
  if (FAILED(hr)) {
    PrintFailure("loading the thumbnail of " + strUri, hr, CFailureReason::Explain({strUri, hr}));
    return 1;
  }
  return WritePicture("load", pStream, o.output) ? 0 : 1;
}

int RunSave(const std::vector<std::string>& args) {
  SStoreOptions o;
  if (const std::optional<int> exit = ParseStoreArgs("save", args, OptionSize | OptionApp, 2, 2, o)) {
    return *exit;
  }
  CStoreSession store(o);
  if (!store.Ok()) return kExitEnvironment;
  const std::string& strUri = o.positional[0];
  const std::string& strImage = o.positional[1];
  if (RefuseNonRegularSource("opening " + strImage, strImage)) return 1;
  CComPtr<IStream> pPicture;
  HRESULT hr =
      CreateLocalFileSystemStream(Utf8ToWide(strImage).c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, &pPicture);
  if (FAILED(hr)) {
    PrintFailure("opening " + strImage, hr, CFailureReason::Explain({strImage, hr}));
    return 1;
  }
  hr = store->SaveThumbnail(CComBSTR(Utf8ToWide(strUri)), CComBSTR(Utf8ToWide(o.app)), o.eSize, pPicture);
  if (SUCCEEDED(hr)) return kExitSuccess;
  const std::string strReason = CFailureReason::Explain({strUri, hr, false, {}, StoreFolder(o)});
  PrintFailure("saving the thumbnail of " + strUri, hr, strReason);
  return CFailureReason::IsEnvironmental(strReason) ? kExitEnvironment : kExitItemFailed;
}

int RunDelete(const std::vector<std::string>& args) {
  SStoreOptions o;
  if (const std::optional<int> exit = ParseStoreArgs("delete", args, OptionSize | OptionApp, 1, SIZE_MAX, o)) {
    return *exit;
  }
  return ForEachUri(o, "deleting the thumbnail of", false, [&](IKVThumbnailIconStore* pStore, BSTR bstrUri,
                                                                BSTR bstrApp, CJsonLine*) {
    return pStore->DeleteThumbnail(bstrUri, bstrApp, o.eSize, nullptr);
  });
}

// ---- batch ----

// The files below the given paths (folders are walked, links to folders are
// not followed), sorted; paths that do not exist are listed in missing.
std::vector<std::string> CollectFiles(const std::vector<std::string>& paths, std::vector<std::string>& missing) {
  std::vector<std::string> files;
  for (const std::string& strPath : paths) {
    std::error_code error;
    const fs::path path = fs::absolute(strPath, error).lexically_normal();
    if (fs::is_regular_file(path, error)) {
      files.push_back(path.string());
    } else if (fs::is_directory(path, error)) {
      for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error), end;
           !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) files.push_back(it->path().string());
      }
    } else {
      missing.push_back(strPath);
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

std::string Duration(double dSeconds) {
  const long lSeconds = static_cast<long>(dSeconds + 0.5);
  char szText[32];
  std::snprintf(szText, sizeof szText, "%ld:%02ld", lSeconds / 60, lSeconds % 60);
  return szText;
}

// The work of one batch run, shared by its workers: the files, the next one
// to take, the outcomes, and the progress display.
class CBatchRun {
 public:
  CBatchRun(std::vector<std::string> files, const SStoreOptions& o)
      : m_files(std::move(files)),
        m_options(o),
        m_strStoreFolder(StoreFolder(o)),
        m_bTerminal(isatty(STDERR_FILENO) == 1),
        m_bShowProgress(!o.bQuiet && !o.bEachFile && !(o.bJson && isatty(STDERR_FILENO) == 1)),
        m_start(Clock::now()) {}

  void RunWorkers(unsigned uJobs) {
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < uJobs; ++i) workers.emplace_back([this] { Work(); });
    for (std::thread& worker : workers) worker.join();
    if (m_bTerminal && m_bShowProgress) std::fprintf(stderr, "\n");
  }

  void RecordMissing(const std::string& strPath) {
    std::lock_guard lock(m_mutex);
    ++m_nFailed;
    ++m_failures["no such file or folder: " + strPath];
    ++m_kinds[CFailureReason::kNoSuchFile];
    m_failedFiles.emplace_back(strPath, "no such file or folder");
    if (m_options.bJson) PrintJsonLine({Outcome::Failed, strPath, "no such file or folder", {}, {}, STG_E_FILENOTFOUND});
  }

  // At the end, unless quiet, the failed files with their reasons on stderr
  // ("batch: failed PATH: REASON"), or into the --failed file instead
  // ("PATH<TAB>REASON"). Then the summary on stdout: the counts, the failures
  // by kind ("failed 3: 1 no such file, 2 no extractor for this media type"),
  // then one line per distinct failure. Returns the exit status.
  int PrintSummary() {
    std::sort(m_failedFiles.begin(), m_failedFiles.end());
    int nExit = m_bEnvironment ? kExitEnvironment : m_nFailed == 0 ? kExitSuccess : kExitItemFailed;
    if (!m_options.failedFile.empty()) {
      if (!WriteFailedFiles()) nExit = kExitEnvironment;
    } else if (!m_options.bQuiet && !m_options.bJson) {
      for (const auto& [strFile, strFailure] : m_failedFiles)
        std::fprintf(stderr, "batch: failed %s: %s\n", strFile.c_str(), strFailure.c_str());
    }
    if (m_options.bJson) {
      const std::string strCounts = "{\"made\":" + std::to_string(m_nMade) + ",\"cached\":" +
                                    std::to_string(m_nCached) + ",\"failed\":" + std::to_string(m_nFailed) + "}";
      CJsonLine().AddJson("summary", strCounts).Print();
      return nExit;
    }
    std::string strKinds;
    for (const auto& [strKind, nCount] : m_kinds) {
      strKinds += (strKinds.empty() ? ": " : ", ") + std::to_string(nCount) + " " + strKind;
    }
    std::printf("made %zu, already cached %zu, failed %zu%s\n", m_nMade, m_nCached, m_nFailed, strKinds.c_str());
    for (const auto& [strReason, nCount] : m_failures) std::printf("  failed %zu: %s\n", nCount, strReason.c_str());
    return nExit;
  }

 private:
  enum class Outcome { Made, Cached, Failed };

  // "PATH<TAB>REASON" per failed file into the --failed file ("-": stdout).
  bool WriteFailedFiles() const {
    std::string strText;
    for (const auto& [strFile, strFailure] : m_failedFiles) strText += strFile + "\t" + strFailure + "\n";
    if (m_options.failedFile == "-") {
      std::fputs(strText.c_str(), stdout);
      return true;
    }
    std::FILE* pFile = std::fopen(m_options.failedFile.c_str(), "w");
    const bool bWritten = pFile && std::fputs(strText.c_str(), pFile) >= 0;
    const bool bClosed = pFile && std::fclose(pFile) == 0;
    if (bWritten && bClosed) return true;
    PrintRefusal("writing the list of failed files", m_options.failedFile + ": " + std::strerror(errno));
    return false;
  }

  void Work() {
    CComApartment apartment;
    CComPtr<IKVThumbnailIconStore> pStore;
    const HRESULT hrStore = CreateStore(m_options, pStore);
    const CComPtr<IKVThumbnailIconExtractor> pExtractor = ShellExtractor(m_options);
    const CComBSTR bstrApp(Utf8ToWide(m_options.app));
    for (std::size_t i = m_next++; i < m_files.size(); i = m_next++) {
      if (FAILED(hrStore)) {
        Record({Outcome::Failed, m_files[i], "creating the store: " + DescribeResult(hrStore), kStoreNotCreated, {},
                hrStore});
        continue;
      }
      ThumbnailOne(pStore, pExtractor, bstrApp, m_files[i]);
    }
  }

  void ThumbnailOne(IKVThumbnailIconStore* pStore, IKVThumbnailIconExtractor* pExtractor, BSTR bstrApp,
                    const std::string& strFile) {
    const CComBSTR bstrUri(Utf8ToWide(strFile));
    const auto start = Clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    LONG lState = KVTHUMBNAIL_STATE_NONE;
    HRESULT hr = pStore->GetThumbnailState(bstrUri, bstrApp, m_options.eSize, &lState);
    CComBSTR bstrPath;
    if (SUCCEEDED(hr) && lState == KVTHUMBNAIL_STATE_VALID) {
      // Only --json shows where a cached thumbnail lies.
      if (m_options.bJson) pStore->GetThumbnailUri(bstrUri, bstrApp, m_options.eSize, VARIANT_FALSE, &bstrPath);
      return Record({Outcome::Cached, strFile, {}, {}, WideToUtf8(bstrPath.ToWString()), S_OK, seconds()});
    }
    if (SUCCEEDED(hr) && lState == KVTHUMBNAIL_STATE_FAILED && !m_options.bUseShell) {
      return Record({Outcome::Failed, strFile, "failed before, and the file has not changed since", "failed before",
                     {}, E_FAIL, seconds()});
    }
    hr = m_options.bUseShell ? GetThumbnailUsingShell(pStore, pExtractor, bstrUri, bstrApp, m_options.eSize, bstrPath)
                             : pStore->GetThumbnailUri(bstrUri, bstrApp, m_options.eSize, VARIANT_TRUE, &bstrPath);
    if (SUCCEEDED(hr)) return Record({Outcome::Made, strFile, {}, {}, WideToUtf8(bstrPath.ToWString()), hr, seconds()});
    const std::string strReason = CFailureReason::Explain({strFile, hr, true, {}, m_strStoreFolder});
    const std::string strResult = DescribeResult(hr);
    // Without words, failures are counted by their code ("error 0x80004005").
    const std::string strCode = strResult.substr(0, strResult.find(' '));
    if (strReason.empty()) return Record({Outcome::Failed, strFile, strResult, "error " + strCode, {}, hr, seconds()});
    Record({Outcome::Failed, strFile, strResult + "; " + strReason, CFailureReason::Kind(strReason), {}, hr, seconds()});
  }

  // What became of one file.
  struct SRecord {
    Outcome eOutcome;
    std::string strFile;
    std::string strFailure;  // "0x… text; reason", for a failure
    std::string strKind;     // the failure's kind
    std::string strPath;     // the cache file, when --json asks for it
    HRESULT hr = S_OK;
    double dSeconds = 0;
  };

  // A failure is counted under its text (one line of the summary each) and
  // under its kind (counted together in the summary's first line), and its
  // file is kept for the list of failed files. With -v each file gets its
  // line on stdout as it is done, with --json its JSON object.
  void Record(const SRecord& r) {
    std::lock_guard lock(m_mutex);
    if (r.eOutcome == Outcome::Made) ++m_nMade;
    if (r.eOutcome == Outcome::Cached) ++m_nCached;
    if (r.eOutcome == Outcome::Failed) {
      ++m_nFailed;
      ++m_failures[r.strFailure];
      ++m_kinds[r.strKind];
      m_failedFiles.emplace_back(r.strFile, r.strFailure);
      if (r.strKind == kStoreNotCreated || CFailureReason::IsEnvironmental(r.strKind)) m_bEnvironment = true;
    }
    if (m_options.bJson) PrintJsonLine(r);
    if (m_options.bEachFile) PrintFileLine(r.eOutcome, r.strFile, r.strFailure);
    ShowProgress();
  }

  static void PrintJsonLine(const SRecord& r) {
    static constexpr const char* kStates[] = {"made", "cached", "failed"};
    CJsonLine line;
    line.Add("uri", r.strFile).Add("path", r.strPath).Add("state", kStates[static_cast<int>(r.eOutcome)]);
    // The failure's words without the code in front, which has a key of its own.
    std::string strReason = r.strFailure;
    if (strReason.rfind("0x", 0) == 0 && strReason.size() > 11 && strReason[10] == ' ') strReason.erase(0, 11);
    char szCode[16];
    std::snprintf(szCode, sizeof szCode, "0x%08X", static_cast<unsigned>(r.hr));
    line.Add("code", szCode).Add("reason", strReason).Add("time", r.dSeconds).Print();
  }

  static void PrintFileLine(Outcome eOutcome, const std::string& strFile, const std::string& strFailure) {
    if (eOutcome == Outcome::Failed) {
      std::printf("failed %s: %s\n", strFile.c_str(), strFailure.c_str());
    } else {
      std::printf("%s %s\n", eOutcome == Outcome::Made ? "made" : "cached", strFile.c_str());
    }
    std::fflush(stdout);
  }

  static constexpr const char* kStoreNotCreated = "store not created";

  // Under the lock. A terminal gets one bar rewritten at most ten times a
  // second; anything else a plain line at every tenth of the work.
  void ShowProgress() {
    if (!m_bShowProgress) return;
    const std::size_t nDone = m_nMade + m_nCached + m_nFailed;
    const std::size_t nTotal = std::max(nDone, m_files.size());
    const auto now = Clock::now();
    const double dElapsed = std::chrono::duration<double>(now - m_start).count();
    const double dRate = dElapsed > 0 ? static_cast<double>(nDone) / dElapsed : 0.0;
    const double dLeft = dRate > 0 ? static_cast<double>(nTotal - nDone) / dRate : 0.0;
    if (m_bTerminal) {
      if (nDone != nTotal && now - m_lastShown < std::chrono::milliseconds(100)) return;
      m_lastShown = now;
      constexpr std::size_t kWidth = 30;
      const std::size_t nFilled = nTotal ? nDone * kWidth / nTotal : kWidth;
      std::fprintf(stderr, "\r[%s%s] %zu/%zu  %.1f files/s  %s left ", std::string(nFilled, '#').c_str(),
                   std::string(kWidth - nFilled, '.').c_str(), nDone, nTotal, dRate, Duration(dLeft).c_str());
      return;
    }
    const std::size_t nTenth = nTotal ? nDone * 10 / nTotal : 10;
    if (nTenth == m_nLastTenth && nDone != nTotal) return;
    if (nDone == nTotal && m_bFinalShown) return;
    m_nLastTenth = nTenth;
    m_bFinalShown = nDone == nTotal;
    std::fprintf(stderr, "batch: %zu/%zu done, %.1f files/s, %s left\n", nDone, nTotal, dRate,
                 Duration(dLeft).c_str());
  }

  const std::vector<std::string> m_files;
  const SStoreOptions m_options;
  const std::string m_strStoreFolder;
  const bool m_bTerminal;
  const bool m_bShowProgress;  // neither -q nor -v
  const Clock::time_point m_start;
  std::atomic<std::size_t> m_next{0};

  std::mutex m_mutex;  // guards everything below
  std::size_t m_nMade = 0;
  std::size_t m_nCached = 0;
  std::size_t m_nFailed = 0;
  std::map<std::string, std::size_t> m_failures;  // failure -> count
  std::map<std::string, std::size_t> m_kinds;     // kind of failure -> count
  std::vector<std::pair<std::string, std::string>> m_failedFiles;  // file, failure
  bool m_bEnvironment = false;  // a failure of the setup, not of a file
  Clock::time_point m_lastShown;
  std::size_t m_nLastTenth = 0;
  bool m_bFinalShown = false;
};

// The cores this process may run on, as libvips counts them (the affinity
// mask, so a batch under taskset shares only its own cores).
unsigned UsableCores() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cpus));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// libvips reads VIPS_CONCURRENCY once, when it starts at the first picture
// decoded, which is inside a worker. So it is set here, before any worker
// exists and while the process has no other thread that could read the
// environment as it changes. The name libvips read before it, when set,
// counts as the user's choice as well.
// Video decoders start a thread per core as well, unless KV_DECODER_THREADS
// (read on the first video, the same way) gives them a number: they get the
// same share, whatever the user chose for libvips.
void ShareCoresAmongWorkers(unsigned uJobs) {
  const char* pszUserValue = std::getenv("VIPS_CONCURRENCY");
  if (!pszUserValue) pszUserValue = std::getenv("IM_CONCURRENCY");
  const unsigned uCores = UsableCores();
  const std::string strValue = VipsConcurrencyFor(uCores, uJobs, pszUserValue);
  if (!strValue.empty()) setenv("VIPS_CONCURRENCY", strValue.c_str(), 1);
  const std::string strDecoders = VipsConcurrencyFor(uCores, uJobs, std::getenv("KV_DECODER_THREADS"));
  if (!strDecoders.empty()) setenv("KV_DECODER_THREADS", strDecoders.c_str(), 1);
}

int RunBatch(const std::vector<std::string>& args) {
  SStoreOptions o;
  constexpr unsigned kOptions =
      OptionSize | OptionApp | OptionJobs | OptionUseShell | OptionsOfBatchOutput | OptionServer;
  if (const std::optional<int> exit = ParseStoreArgs("batch", args, kOptions, 1, SIZE_MAX, o)) {
    return *exit;
  }
  std::vector<std::string> missing;
  CBatchRun run(CollectFiles(o.positional, missing), o);
  const unsigned uJobs = o.uJobs ? o.uJobs : UsableCores();
  ShareCoresAmongWorkers(uJobs);
  KeepBatchBuffers();
  run.RunWorkers(uJobs);
  for (const std::string& strPath : missing) run.RecordMissing(strPath);
  return run.PrintSummary();
}


const KVThumbCommandRegistration kGet({
    "get",
    "get [--] URI... [--size small|normal|large] [--app NAME] [--no-extract] [--use-shell] [--json] [--server]",
    "prints the cache file of each URI (default size large, the shared store), making missing thumbnails; "
    "--use-shell lets the desktop's thumbnailers and icons make what the component cannot; --server has the "
    "user's local server (kvthumb serve) do the store's work, starting it when it is registered and not running",
    RunGet,
});
const KVThumbCommandRegistration kState({
    "state",
    "state [--] URI... [--size small|normal|large] [--app NAME] [--json]",
    "prints the state of each URI's cached thumbnail by name and value",
    RunState,
});
const KVThumbCommandRegistration kLoad({
    "load",
    "load [--] URI -o OUT|- [--size small|normal|large] [--app NAME]",
    "writes the cached thumbnail of URI (current or out of date) to OUT",
    RunLoad,
});
const KVThumbCommandRegistration kSave({
    "save",
    "save [--] URI IMAGE [--size small|normal|large] [--app NAME]",
    "stores the picture in IMAGE as the thumbnail of URI",
    RunSave,
});
const KVThumbCommandRegistration kDelete({
    "delete",
    "delete [--] URI... [--size small|normal|large] [--app NAME]",
    "deletes the cached thumbnail of each URI, or its fail marker",
    RunDelete,
});
const KVThumbCommandRegistration kBatch({
    "batch",
    "batch [--] PATH... [--size small|normal|large] [--app NAME] [--jobs N] [--use-shell] [-q|-v] [--failed FILE] "
    "[--json] [--server]",
    "thumbnails every file below the paths with N workers (default: one per core), names the failed files with "
    "their reasons on stderr (into FILE with --failed, PATH<TAB>REASON per line) and sums up on stdout; -q: the "
    "summary only; -v: a line per file on stdout as it is done; exits 1 when any failed, 3 when the setup did; "
    "--use-shell lets the desktop's thumbnailers and icons make what the component cannot; --server: as for get",
    RunBatch,
});

}  // namespace
