/*
 * Turns a failed command on one source into words a user can act on, by checking in a fixed order:
 * the local source file (stat and access), whether the store folder or its nearest existing parent
 * can take files, the system error in the result code, and, for an extraction of a local file, the
 * media type. Each check returns an empty string when it has nothing to say, so Explain keeps the
 * first answer. Kind and IsEnvironmental read these words back, to count alike failures and to
 * tell setup faults from file faults.
 */
#include "FailureReason.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Helper/MediaTypeInfo.h"
#include "Toolkit/KVFoundation/KVFUri.h"
#include "ToolSupport.h"
#include "platform/system/SystemError.h"

namespace {

// The storage facility, whose codes also carry a system error in their low word.
constexpr unsigned kFacilityStorage = 3;

struct SErrnoWords {
  int err;
  const char* pszWords;
};

// Several errno values share the same words, and an errno that is not listed gets none.
constexpr SErrnoWords kErrnoWords[] = {
    {ENOENT, CFailureReason::kNoSuchFile},
    {ENOTDIR, CFailureReason::kNoSuchFile},
    {EISDIR, CFailureReason::kNotRegularFile},
    {EACCES, CFailureReason::kPermissionDenied},
    {EPERM, CFailureReason::kPermissionDenied},
    {ENOSPC, CFailureReason::kNoSpace},
    {EDQUOT, CFailureReason::kNoSpace},
    {EROFS, "read-only file system"},
    {EIO, "input/output error on the device"},
};

// The folder itself or, while it does not exist yet, its nearest existing
// parent; empty when there is none.
std::string NearestExisting(const std::string& strFolder) {
  std::filesystem::path path(strFolder);
  struct stat st {};
  // Climbs only past parts that do not exist; any other stat error, or a root that is its own
  // parent, gives up. For /a/b/c with only /a present the result is /a, while a relative path
  // climbs to an empty path and yields empty.
  while (!path.empty() && ::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT || path == path.parent_path()) return {};
    path = path.parent_path();
  }
  return path.string();
}

bool IsFull(const std::string& strFolder) {
  struct statvfs fs {};
  if (::statvfs(strFolder.c_str(), &fs) != 0) return false;
  // The blocks kept for the superuser are free to a process that is one.
  const bool bNoBlocks = fs.f_bavail == 0 && (::geteuid() != 0 || fs.f_bfree == 0);
  // A file system that reports no inode total at all is not judged to be out of inodes.
  const bool bNoInodes = fs.f_files != 0 && fs.f_favail == 0;
  return bNoBlocks || bNoInodes;
}

}  // namespace

std::string CFailureReason::Explain(const SFailure& failure) {
  std::string strReason = CheckSource(failure.strUri);
  if (strReason.empty() && !failure.strStoreFolder.empty()) strReason = CheckStoreFolder(failure.strStoreFolder);
  if (strReason.empty()) strReason = FromResult(failure.hr);
  // The media type is used only when an extraction ran on a local file and nothing earlier
  // explained the failure. A media type the caller named wins over the one detected from the file.
  if (strReason.empty() && failure.bExtracted && !LocalPath(failure.strUri).empty()) {
    strReason = FromMediaType(failure.strMediaType.empty() ? DetectMediaType(failure.strUri) : failure.strMediaType);
  }
  return strReason;
}

std::string CFailureReason::FromErrno(int err) {
  for (const SErrnoWords& words : kErrnoWords) {
    if (words.err == err) return words.pszWords;
  }
  return {};
}

std::string CFailureReason::FromResult(HRESULT hr) {
  if (SUCCEEDED(hr)) return {};
  const auto code = static_cast<unsigned>(hr);
  // Facility bits 16 to 28: for 0x80030070 the facility is 3, and its low word 0x70 is rewrapped
  // as 0x80070070 before the errno lookup.
  const unsigned uFacility = (code >> 16) & 0x1FFF;
  if (uFacility != FACILITY_WIN32 && uFacility != kFacilityStorage) return {};
  // Storage codes carry the system error in their low word too.
  return FromErrno(ErrnoFromHresult(HRESULT_FROM_WIN32(code & 0xFFFF)));
}

std::string CFailureReason::LocalPath(const std::string& strUri) {
  const std::unique_ptr<CKVFUri> pUri = CKVFUri::CreateFromText(Utf8ToWide(strUri).c_str(), false);
  if (!pUri || !pUri->IsFileUrl() || !pUri->IsLocal()) return {};
  return WideToUtf8(pUri->get_LocalPath());
}

std::string CFailureReason::CheckSource(const std::string& strUri) {
  const std::string strPath = LocalPath(strUri);
  if (strPath.empty()) return {};
  struct stat st {};
  if (::stat(strPath.c_str(), &st) != 0) return FromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  if (::access(strPath.c_str(), R_OK) != 0) return FromErrno(errno);
  return {};
}

std::string CFailureReason::CheckStoreFolder(const std::string& strFolder) {
  const std::string strExisting = NearestExisting(strFolder);
  if (strExisting.empty()) return {};
  // Making entries in a folder needs both write and search permission. An access error other than
  // EROFS, EACCES or EPERM falls through to the space check.
  if (::access(strExisting.c_str(), W_OK | X_OK) != 0) {
    if (errno == EROFS) return kStoreReadOnly;
    if (errno == EACCES || errno == EPERM) return kStoreDenied;
  }
  return IsFull(strExisting) ? kNoSpace : std::string();
}

std::string CFailureReason::FromMediaType(const std::string& strMediaType) {
  MetaData::CMediaTypeInfo mediaType;
  const bool bParsed = mediaType.FromString(Utf8ToWide(strMediaType).c_str());
  const std::string strShown = strMediaType.empty() ? "unknown" : strMediaType;
  if (bParsed && (mediaType.IsImage() || mediaType.IsAudio() || mediaType.IsVideo())) {
    return "the extractor for this media type made no picture (" + strShown + ")";
  }
  return "no extractor for this media type (" + strShown + ")";
}

// "no extractor for this media type (text/plain)" gives "no extractor for this media type"; words
// without " (" are kept whole, since find then returns npos.
std::string CFailureReason::Kind(const std::string& strReason) { return strReason.substr(0, strReason.find(" (")); }

bool CFailureReason::IsEnvironmental(const std::string& strReason) {
  const std::string strKind = Kind(strReason);
  return strKind == kStoreDenied || strKind == kStoreReadOnly || strKind == kNoSpace;
}
