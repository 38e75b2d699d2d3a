// The desktop's thumbnailers: the freedesktop.org ".thumbnailer" files
// (group [Thumbnailer Entry], keys TryExec, Exec and MimeType) in the
// "thumbnailers" folder of each XDG data directory, and the choice of one
// for a MIME type.
#pragma once

#include <string>
#include <vector>

struct SThumbnailerEntry {
  std::string strFile;  // the .thumbnailer file's path
  std::string strName;  // its file name, which names it in log lines
  std::string strExec;  // the command line with its % codes
  std::vector<std::string> mimeTypes;
};

class CThumbnailerRegistry {
 public:
  // The thumbnailers folders in the order the XDG base directories rank
  // them: $XDG_DATA_HOME (default ~/.local/share), then each entry of
  // $XDG_DATA_DIRS (default /usr/local/share:/usr/share). Relative and
  // empty entries are ignored.
  static std::vector<std::string> FoldersFromEnvironment();

  // Reads the *.thumbnailer files of the folders, each folder's by name. A
  // file hides the files of the same name in later folders, whether it can
  // be used or not. Skipped: files whose TryExec program is not found
  // (neither an executable absolute path nor a program on PATH), and files
  // that do not parse or lack Exec or MimeType (logged once per process).
  explicit CThumbnailerRegistry(const std::vector<std::string>& folders);
  // The same over FoldersFromEnvironment().
  CThumbnailerRegistry();

  // The thumbnailer for the MIME type: one that names the type itself wins
  // over one that names a type it is a subclass or alias of; among equals
  // the first read. Null when none fits.
  const SThumbnailerEntry* Find(const std::string& strMimeType) const;

  const std::vector<SThumbnailerEntry>& Entries() const { return m_entries; }

 private:
  std::vector<SThumbnailerEntry> m_entries;
};
