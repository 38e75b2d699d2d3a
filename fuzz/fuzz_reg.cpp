// The registry file's reader and writer. The input is "<.reg text>" or
// "<.reg text>\0<edits>": each line of the edits is "<op><key path>\t<name>\t
// <value>", op one of the letters below, applied to the parsed document.
//
// Beyond not crashing: a written document reads back to the same text, and a
// value set under a plain key reads back after writing and reading the file.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzFolders.h"
#include "FuzzRequire.h"
#include "FuzzText.h"
#include "platform/registry/RegDocument.h"
#include "platform/registry/Registry.h"

namespace {

using KVFuzz::Require;

constexpr std::wstring_view kPlainKey = L"HKEY_CURRENT_USER\\Software\\Fuzz";

// A written document is written again unchanged once it has been read back.
void RequireSameText(const std::string& a, const std::string& b) { Require(a == b); }

CRegDocument Reparse(const CRegDocument& document) {
  return CRegDocument::Parse(document.Serialize(), [](std::size_t, std::string_view, std::string_view) {});
}

bool SameValue(const RegValue* a, const RegValue& b) {
  return a && a->type == b.type && (b.type == REG_SZ ? a->text == b.text : a->number == b.number);
}

// Sets the value under the plain key, which every writer can express, and
// checks it survives a write and a read.
void SetAndReadBack(CRegDocument& document, const std::wstring& name, const RegValue& value) {
  document.SetValue(kPlainKey, name, value);
  Require(SameValue(document.FindValue(kPlainKey, name), value));
  CRegDocument reread = Reparse(document);
  Require(SameValue(reread.FindValue(kPlainKey, name), value));
}

void ApplyEdit(CRegDocument& document, std::string_view line) {
  if (line.empty()) return;
  const char op = line.front();
  const auto [pathBytes, rest] = KVFuzz::SplitAt(line.substr(1), '\t');
  const auto [nameBytes, valueBytes] = KVFuzz::SplitAt(rest, '\t');
  // Paths come normalized, as the registry functions hand them over. Lookups
  // take any text; what is stored is text a .reg file can carry.
  const std::wstring path = CRegDocument::NormalizePath(KVFuzz::LenientWide(pathBytes));
  const std::wstring storablePath = CRegDocument::NormalizePath(KVFuzz::StorableWide(pathBytes));
  const std::wstring name = KVFuzz::StorableWide(nameBytes);
  switch (op) {
    case 'k': document.KeyExists(path); break;
    case 'c': document.CreateKey(storablePath); break;
    case 'f': document.FindValue(path, name); break;
    case 'd': document.DeleteValue(path, name); break;
    case 't': document.DeleteTree(path, false); break;
    case 'T': document.DeleteTree(path, true); break;
    case 'n': CRegDocument::NormalizePath(KVFuzz::LenientWide(pathBytes)); break;
    case 's': SetAndReadBack(document, name, RegValue{REG_SZ, KVFuzz::StorableWide(valueBytes), 0}); break;
    case 'w': {
      DWORD number = 0;
      for (char c : valueBytes) number = number * 31 + static_cast<unsigned char>(c);
      SetAndReadBack(document, name, RegValue{REG_DWORD, {}, number});
      break;
    }
    case 'S': document.SetValue(storablePath, name, RegValue{REG_SZ, KVFuzz::StorableWide(valueBytes), 0}); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KVFuzz::UsePrivateFolders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [text, edits] = KVFuzz::SplitAt(KVFuzz::AsText(data, size), '\0');
  size_t warnings = 0;
  CRegDocument document =
      CRegDocument::Parse(text, [&](std::size_t, std::string_view, std::string_view) { ++warnings; });
  const std::string written = document.Serialize();
  RequireSameText(Reparse(document).Serialize(), written);

  for (std::string_view rest = edits; !rest.empty();) {
    const auto [line, next] = KVFuzz::SplitAt(rest, '\n');
    ApplyEdit(document, line);
    rest = next;
  }
  const std::string edited = document.Serialize();
  RequireSameText(Reparse(document).Serialize(), edited);
  return 0;
}
