/*
 * Each Add helper reopens the file with TagLib, adds one attribute and saves, so calls build up on
 * a file MakeWma made first. Each returns false when TagLib cannot read or save the file. A GUID
 * is written as a byte attribute with language 1. PatchToGuid then edits the saved bytes so that
 * record reads as a GUID of language 0.
 */
#include "platform/wmf/AsfFixture.h"

#include <taglib/asffile.h>
#include <taglib/asftag.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace AsfFixture {
namespace {

namespace fs = std::filesystem;

bool SetAttribute(const fs::path& path, const std::string& name, const TagLib::ASF::Attribute& attribute) {
  TagLib::ASF::File file(path.c_str());
  if (!file.isValid()) return false;
  file.tag()->addAttribute(name, attribute);
  return file.save();
}

// Sets the data type of the Metadata Library record of that name to GUID
// and its language to 0: the record's words before the UTF-16LE name are
// language, stream, name length, type and the data length (a DWORD).
bool PatchToGuid(const fs::path& path, const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  // The name as stored: each byte followed by a zero byte, then a zero terminator, which matches
  // ASCII names.
  std::vector<char> pattern;
  for (char ch : name + '\0') {
    pattern.push_back(ch);
    pattern.push_back(0);
  }
  const auto it = std::search(data.begin(), data.end(), pattern.begin(), pattern.end());
  // The first match is used, and at least 12 bytes must precede it for the fields that are
  // patched.
  if (it == data.end() || it - data.begin() < 12) return false;
  const auto at = static_cast<size_t>(it - data.begin());
  // With the name at offset n, the type word is at n-6 and the language at n-12. For n = 100,
  // bytes 94 and 95 become 6 and 0, and bytes 88 and 89 become 0.
  data[at - 6] = 6;
  data[at - 5] = 0;
  data[at - 12] = 0;
  data[at - 11] = 0;
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  return true;
}

TagLib::ASF::Attribute InMetadataLibrary(const std::string& bytes) {
  TagLib::ASF::Attribute attribute(TagLib::ByteVector(bytes.data(), static_cast<unsigned>(bytes.size())));
  attribute.setLanguage(1);
  return attribute;
}

}  // namespace

bool MakeWma(const fs::path& path) {
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
      "sine=f=440:d=0.5:sample_rate=22050 -ac 1 -c:a wmav2 -b:a 32k '" +
      path.string() + "'";
  // The path is single-quoted for the shell; success needs both a zero exit and the file on disk.
  return std::system(command.c_str()) == 0 && fs::exists(path);
}

std::string GuidBytes(const std::string& strGuid) {
  std::string hex;
  std::copy_if(strGuid.begin(), strGuid.end(), std::back_inserter(hex), [](char ch) { return ch != '-'; });
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  // The first three fields are stored little-endian: 00112233-4455-6677 gives 33 22 11 00 55 44 77
  // 66, and the last eight bytes stay as written.
  std::reverse(bytes.begin(), bytes.begin() + 4);
  std::reverse(bytes.begin() + 4, bytes.begin() + 6);
  std::reverse(bytes.begin() + 6, bytes.begin() + 8);
  return bytes;
}

bool AddGuid(const fs::path& path, const std::string& name, const std::string& bytes) {
  return SetAttribute(path, name, InMetadataLibrary(bytes)) && PatchToGuid(path, name);
}

bool AddBytes(const fs::path& path, const std::string& name, const std::string& bytes) {
  return SetAttribute(path, name, InMetadataLibrary(bytes));
}

bool AddText(const fs::path& path, const std::string& name, const std::string& text) {
  return SetAttribute(path, name, TagLib::ASF::Attribute(TagLib::String(text, TagLib::String::UTF8)));
}

bool AddDWord(const fs::path& path, const std::string& name, unsigned value, int stream) {
  TagLib::ASF::Attribute attribute(value);
  attribute.setStream(stream);
  return SetAttribute(path, name, attribute);
}

}  // namespace AsfFixture
