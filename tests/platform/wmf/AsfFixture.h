// Windows Media test files made at test time: a short WMA by ffmpeg, then
// header attributes added with TagLib. TagLib writes no GUID attributes, so
// a GUID is written as bytes into the Metadata Library object (a language
// sends it there) and its type word patched afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace AsfFixture {

// A half-second mono WMA (wmav2) without attributes; false when ffmpeg fails.
bool MakeWma(const std::filesystem::path& path);

// The 16 bytes of a GUID as ASF stores it ("00112233-4455-6677-8899-AABBCCDDEEFF",
// without braces): the first three fields little-endian.
std::string GuidBytes(const std::string& strGuid);

// A file-level attribute of type GUID holding these bytes (of any length).
bool AddGuid(const std::filesystem::path& path, const std::string& name, const std::string& bytes);
// A file-level attribute of bytes (ASF's byte-array type).
bool AddBytes(const std::filesystem::path& path, const std::string& name, const std::string& bytes);
// A file-level text attribute.
bool AddText(const std::filesystem::path& path, const std::string& name, const std::string& text);
// A DWORD attribute of a stream (Metadata object); stream 0 is the file.
bool AddDWord(const std::filesystem::path& path, const std::string& name, unsigned value, int stream);

}  // namespace AsfFixture
