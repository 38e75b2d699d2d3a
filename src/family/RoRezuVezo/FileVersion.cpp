#include "family/RoRezuVezo/FileVersion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

#include <memory>

#include "platform/com/ComApi.h"
#include "platform/system/TextConversion.h"

namespace RoRezuVezo {
namespace {

struct STaskMemFreer {
  void operator()(wchar_t* psz) const { CoTaskMemFree(psz); }
};

// A FILETIME in 100 ns units since 1970 (it counts from 1601).
std::int64_t TicksSince1970(const FILETIME& ft) {
  constexpr std::int64_t kTicksFrom1601To1970 = 11644473600LL * 10000000LL;
  const std::uint64_t ullTicks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<std::int64_t>(ullTicks) - kTicksFrom1601To1970;
}

}  // namespace

bool CFileVersion::OfStream(IStream* pStream, CFileVersion& version) {
  if (!pStream) return false;
  STATSTG stat{};
  if (FAILED(pStream->Stat(&stat, STATFLAG_DEFAULT))) return false;
  const std::unique_ptr<wchar_t, STaskMemFreer> pName(stat.pwcsName);
  if (!pName || !*pName) return false;
  STime birth;
  if (!OfPath(Utf8FromWide(pName.get()), version, birth)) return false;
  return version.Describes(stat, birth) && !version.ModifiedInThisTick();
}

bool CFileVersion::IsCurrent() const {
  CFileVersion now;
  STime birth;
  return OfPath(m_strPath, now, birth) && now == *this;
}

bool CFileVersion::OfPath(const std::string& strPath, CFileVersion& version, STime& birth) {
  struct statx stx {};
  if (::statx(AT_FDCWD, strPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) return false;
  if (!S_ISREG(stx.stx_mode)) return false;
  version.m_strPath = strPath;
  version.m_device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  version.m_inode = stx.stx_ino;
  version.m_ullSize = stx.stx_size;
  version.m_modified = {stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec};
  version.m_changed = {stx.stx_ctime.tv_sec, stx.stx_ctime.tv_nsec};
  const auto& born = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime;
  birth = {born.tv_sec, born.tv_nsec};
  return true;
}

bool CFileVersion::Describes(const STATSTG& stat, const STime& birth) const {
  const auto ticks = [](const STime& time) { return time.llSeconds * 10000000LL + time.uNanoseconds / 100; };
  return stat.cbSize.QuadPart == m_ullSize && TicksSince1970(stat.mtime) == ticks(m_modified) &&
         TicksSince1970(stat.ctime) == ticks(birth);
}

bool CFileVersion::ModifiedInThisTick() const {
  // File times come from the coarse clock: a time before its current tick
  // can no longer be given to a write. (The status-change time is not
  // asked: it is "now" right after a copy that keeps the times, and a change
  // in its tick that keeps size and times alike is not worth a second read.)
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return true;
  return !(m_modified < STime{now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec)});
}

}  // namespace RoRezuVezo
