/*
 * Tests the RoRezuVezo metadata handler and its MIME dictionary against fixture files, reading
 * each file through a new handler into a new metadata container and checking what lands under the
 * general property keys. FixturePath locates a fixture beside the build's binary folder, Open
 * wraps it in a readable stream, and Read runs ExtractMetaDataFromStream, with an optional set of
 * wanted keys, and returns the result code with the filled container. SRead reads string and byte
 * properties back, and CoverKey builds the cover-art keys from a category and a field suffix. The
 * death test runs its checks in child processes and reads /proc/self/maps to see which shared
 * libraries the handler mapped.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Helper/MyUniqueStringContainer.h"
#include "Helper/RoRezuVezoHandlerReleaser2.h"
#include "Toolkit/KVFoundation/BinaryReceiver.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "Toolkit/KVFoundation/MetaDataContainerImpl.h"
#include "Toolkit/KVFoundation/StringReceiver.h"
#include "family/RoRezuVezo/RoRezuVezoKeys.h"

using namespace RoRezuVezo;

namespace {

// weakly_canonical folds the ".." without needing the file to exist, so a missing fixture still
// gets a path; it fails only when opened, and the image test checks exists() first.
std::filesystem::path FixturePath(const std::string& name) {
  return std::filesystem::weakly_canonical(std::filesystem::path(KV_BIN_DIR) / ".." / "fixtures" / "RoRezuVezo" /
                                           name);
}

// Reads the whole file as raw bytes; if the file cannot be opened the iterators start out equal
// and the vector is empty.
std::vector<BYTE> FileBytes(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CComPtr<IStream> Open(const std::string& name) {
  CComPtr<IStream> stream;
  // EXPECT rather than ASSERT, so the helper still returns, possibly with a null stream, which
  // Read then declines to pass on.
  EXPECT_EQ(KVFCreateStreamOnUri(FixturePath(name).wstring().c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, &stream),
            S_OK)
      << name;
  return stream;
}

// What the handler read from a file.
struct SRead {
  // Stays E_FAIL when the handler was not obtained or the stream did not open, since Read calls
  // the handler only when both exist.
  HRESULT hr = E_FAIL;
  CComPtr<IMetaDataContainer> container;
  CComPtr<IPropertyContainer> general;

  // The result of GetString is not checked; the tests compare only the value the receiver ends up
  // holding.
  std::wstring String(const std::wstring& key) const {
    CStringReceiver receiver;
    general->GetString(key.c_str(), &receiver);
    return receiver.GetValue();
  }
  std::vector<BYTE> Bytes(const std::wstring& key) const {
    CBinaryReceiver receiver;
    general->GetBytes(key.c_str(), &receiver);
    return receiver.GetValue();
  }
};

// pWanted null means no key filter; with a set, the handler is expected to produce only what the
// set asks for, as the CollectionId and StreamKeys tests check.
SRead Read(const std::string& name, const IVoUniqueStringContainer* pWanted = nullptr) {
  SRead read;
  read.container = CMetaDataContainerImpl::Create();
  // The general property container is fetched before extraction; it belongs to the same container
  // the handler fills, so it shows the results afterwards.
  read.container->GetGeneralMetaData(&read.general);
  CRoRezuVezoHandlerReleaser2 handler;
  // The releaser is tested as a boolean, and that same test guards the extraction call below.
  EXPECT_TRUE(handler);
  CComPtr<IStream> stream = Open(name);
  if (handler && stream) read.hr = handler->ExtractMetaDataFromStream(pWanted, stream, read.container);
  return read;
}

// No separator is inserted: CoverKey(L"Front", L"Count") yields
// L"VUDA.MetaData.CoverArtFrontCount", and the field carries its own index, as in L"Image.0".
std::wstring CoverKey(const wchar_t* category, const wchar_t* field) {
  return std::wstring(L"VUDA.MetaData.CoverArt") + category + field;
}

// A plain substring search over the whole map, so a name such as "libavformat" matches whatever
// version suffix the mapped file has.
bool ModuleLoaded(const char* name) {
  std::ifstream maps("/proc/self/maps");
  const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
  return text.find(name) != std::string::npos;
}

}  // namespace

TEST(RoRezuVezo, CoverArtByPictureType) {
  struct SCase {
    const char* file;
    const wchar_t* category;
    const wchar_t* mimeType;
    const char* picture;  // the fixture whose bytes picture 0 holds
    const wchar_t* description;
  } const cases[] = {
      {"pictures.mp3", L"Front", L"image/jpeg", "cover_red.jpg", L"picture 0"},
      {"pictures.mp3", L"Back", L"image/jpeg", "cover_green.jpg", L"picture 1"},
      {"pictures.mp3", L"Booklet", L"image/jpeg", "cover_blue.jpg", L"picture 2"},
      {"pictures.mp3", L"Other", L"image/png", "cover.png", L"picture 3"},
      {"ffcover.mp3", L"Front", L"image/jpeg", "cover_red.jpg", L""},
      {"bigcover.mp3", L"Front", L"image/jpeg", "big_cover.jpg", L""},  // a tag longer than the sniffed head
      {"covr.m4a", L"Front", L"image/jpeg", "cover_red.jpg", L""},
      {"covr_implicit.m4a", L"Front", L"image/png", "cover.png", L""},  // data type 0: the bytes say PNG
      {"picture.flac", L"Back", L"image/jpeg", "cover_green.jpg", L"cover"},
      {"picture.ogg", L"Front", L"image/jpeg", "cover_red.jpg", L"cover"},
      {"picture.opus", L"Front", L"image/jpeg", "cover_red.jpg", L"cover"},
      {"picture.wma", L"Front", L"image/jpeg", "cover_red.jpg", L"front"},
  };
  for (const SCase& c : cases) {
    // SCOPED_TRACE takes a narrow string, so the wide category is narrowed character by character;
    // that keeps its text only for ASCII names like these.
    SCOPED_TRACE(std::string(c.file) + " " + std::string(c.category, c.category + std::wcslen(c.category)));
    const SRead read = Read(c.file);
    ASSERT_EQ(read.hr, S_OK);
    // Each fixture holds one picture per category it uses, so Count is 1 and every per-picture
    // field is read at index 0.
    EXPECT_EQ(read.general->GetLong(CoverKey(c.category, L"Count").c_str()), 1);
    EXPECT_EQ(read.String(CoverKey(c.category, L"MimeType.0")), c.mimeType);
    // The cover-art extractor reads the MIME type without an index.
    EXPECT_EQ(read.String(CoverKey(c.category, L"MimeType.")), c.mimeType);
    // Fixtures whose pictures carry no description expect an empty string here.
    EXPECT_EQ(read.String(CoverKey(c.category, L"Description.0")), c.description);
    // The stored bytes must match the source image file exactly; for bigcover.mp3 this shows the
    // whole tag is read, not just the head that was sniffed.
    EXPECT_EQ(read.Bytes(CoverKey(c.category, L"Image.0")), FileBytes(c.picture));
  }
}

TEST(RoRezuVezo, OnlyTheCategoriesPresentAreCounted) {
  const SRead read = Read("picture.flac");
  ASSERT_EQ(read.hr, S_OK);
  // picture.flac carries only a Back picture, so the other categories must have no Count key at
  // all, not a Count of zero.
  for (const wchar_t* category : {L"Front", L"Booklet", L"Other"})
    EXPECT_FALSE(read.general->HasProperty(CoverKey(category, L"Count").c_str()));
  // A file with no pictures leaves even the Front category uncounted.
  EXPECT_FALSE(Read("tone.mp3").general->HasProperty(CoverKey(L"Front", L"Count").c_str()));
}

TEST(RoRezuVezo, LinkedPictureCarriesItsUriAsAString) {
  const SRead read = Read("linked.mp3");
  ASSERT_EQ(read.hr, S_OK);
  // A linked picture is marked by the MIME type "-->" and keeps its URI as a string under the
  // image key, with no bytes.
  EXPECT_EQ(read.String(CoverKey(L"Front", L"MimeType.")), L"-->");
  EXPECT_EQ(read.String(CoverKey(L"Front", L"Image.0")), L"file:///covers/front.jpg");
  EXPECT_TRUE(read.Bytes(CoverKey(L"Front", L"Image.0")).empty());
}

TEST(RoRezuVezo, CommonTags) {
  const SRead read = Read("pictures.mp3");
  ASSERT_EQ(read.hr, S_OK);
  EXPECT_EQ(read.String(kKeyTitle), L"Tone");
  EXPECT_EQ(read.String(kKeyCreator), L"Fixture Builder");
  EXPECT_EQ(read.String(kKeyAlbum), L"Sines");
  // Track number and year are read as longs, not as strings.
  EXPECT_EQ(read.general->GetLong(kKeyTrackNumber), 3);
  EXPECT_EQ(read.general->GetLong(kKeyProductionYear), 2024);
  EXPECT_EQ(read.String(kKeyMimeType), L"audio/mpeg");
  EXPECT_EQ(Read("picture.ogg").String(kKeyTitle), L"Ogg Tone");
}

TEST(RoRezuVezo, CollectionIdAloneIsReadAsBracedGuid) {
  MetaData::CMyUniqueStringContainer wanted;
  wanted.Add(kKeyWMCollectionID);
  const SRead read = Read("picture.wma", &wanted);
  ASSERT_EQ(read.hr, S_OK);
  // The collection ID comes back as an upper-case GUID in braces.
  EXPECT_EQ(read.String(kKeyWMCollectionID), L"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // Only what was asked for: no container reading.
  EXPECT_FALSE(read.general->HasProperty(kKeyContainerFormat));
  // A WMA file without a collection ID gets no such key.
  EXPECT_FALSE(Read("tone.wma").general->HasProperty(kKeyWMCollectionID));
}

TEST(RoRezuVezo, StreamKeysAloneSkipTheTags) {
  MetaData::CMyUniqueStringContainer wanted;
  wanted.Add(kKeyContainerFormat);
  wanted.Add(kKeyStreamType);
  wanted.Add(kKeyStreamFormat);
  const SRead read = Read("pictures.mp3", &wanted);
  ASSERT_EQ(read.hr, S_OK);
  // The container format is still named when only stream keys are wanted, while titles and cover
  // art are left out.
  EXPECT_EQ(read.String(kKeyContainerFormat), L"MP3");
  EXPECT_FALSE(read.general->HasProperty(kKeyTitle));
  EXPECT_FALSE(read.general->HasProperty(CoverKey(L"Front", L"Count").c_str()));
}

TEST(RoRezuVezo, ImagesAreAnsweredFromTheirHeader) {
  struct SCase {
    const char* file;
    const wchar_t* container;
  } const cases[] = {{"photo.jpg", L"JPEG"}, {"photo.png", L"PNG"},   {"photo.gif", L"GIF"},
                     {"photo.bmp", L"BMP"},  {"photo.webp", L"WEBP"}, {"photo.heic", L"HEIF"}};
  for (const SCase& c : cases) {
    // Fixtures that were not generated are skipped rather than failed.
    if (!std::filesystem::exists(FixturePath(c.file))) continue;  // no HEIF encoder on this machine
    SCOPED_TRACE(c.file);
    const SRead read = Read(c.file);
    ASSERT_EQ(read.hr, S_OK);
    EXPECT_EQ(read.String(kKeyContainerFormat), c.container);
    CComPtr<IPropertyContainer> stream;
    // An image is reported as a single stream at index 0 with type IMAGE.
    ASSERT_EQ(read.container->GetStreamMetaData(0, &stream), S_OK);
    CStringReceiver type;
    stream->GetString(kKeyStreamType, &type);
    EXPECT_EQ(type.GetValue(), L"IMAGE");
    // The HEIF case stops after the stream type; its frame size is not checked.
    if (std::wstring(c.container) == L"HEIF") continue;
    const SDimension size = stream->GetDimension(kKeyFrameSize);
    // Every other image fixture is 64 by 48 pixels.
    EXPECT_EQ(size.cx, 64);
    EXPECT_EQ(size.cy, 48);
  }
}

TEST(RoRezuVezo, BadInputFailsWithAClearCode) {
  struct SCase {
    const char* file;
    HRESULT hr;
  } const cases[] = {
      {"empty.bin", RRV_E_UNSUPPORTED_FORMAT},
      {"random.bin", RRV_E_UNSUPPORTED_FORMAT},
      {"truncated.mp4", RRV_E_CORRUPT_DATA},
      {"nullpackets.ts", RRV_E_CORRUPT_DATA},
  };
  // Files with no recognizable format give RRV_E_UNSUPPORTED_FORMAT, while recognized but broken
  // ones give RRV_E_CORRUPT_DATA.
  for (const SCase& c : cases) EXPECT_EQ(Read(c.file).hr, c.hr) << c.file;
}

// Intact tags over audio that libavformat cannot open: the tags name the
// container, with one audio stream of unknown format, and give the cover,
// whether the tags were asked for or only the streams (as the media type
// is read).
TEST(RoRezuVezo, TagsOverUnreadableAudioStillNameTheContainer) {
  MetaData::CMyUniqueStringContainer streamsOnly;
  streamsOnly.Add(kKeyContainerFormat);
  streamsOnly.Add(kKeyStreamType);
  streamsOnly.Add(kKeyStreamFormat);
  // Runs once with no filter and once with the stream keys only; both passes must yield the MP3
  // container, one AUDIO stream and the Front cover.
  for (const IVoUniqueStringContainer* pWanted : {static_cast<IVoUniqueStringContainer*>(nullptr),
                                                  static_cast<IVoUniqueStringContainer*>(&streamsOnly)}) {
    const SRead read = Read("tag_over_noise.mp3", pWanted);
    ASSERT_EQ(read.hr, S_OK);
    EXPECT_EQ(read.String(kKeyContainerFormat), L"MP3");
    CComPtr<IPropertyContainer> stream;
    ASSERT_EQ(read.container->GetStreamMetaData(0, &stream), S_OK);
    CStringReceiver type;
    stream->GetString(kKeyStreamType, &type);
    EXPECT_EQ(type.GetValue(), L"AUDIO");
    EXPECT_EQ(read.Bytes(CoverKey(L"Front", L"Image.0")), FileBytes("cover_red.jpg"));
  }
}

TEST(RoRezuVezo, PictureBlockLongerThanTheFileIsSurvived) {
  // The FLAC reader cannot trust the metadata; whatever it answers, it keeps
  // within the file (the sanitizer build checks the reads) and keeps no
  // picture it did not have.
  const SRead read = Read("bomb.flac");
  // Both outcomes are accepted; on success, any Back picture returned can be no longer than the
  // whole file.
  if (SUCCEEDED(read.hr)) {
    EXPECT_LE(read.Bytes(CoverKey(L"Back", L"Image.0")).size(), FileBytes("bomb.flac").size());
  } else {
    EXPECT_TRUE(read.hr == RRV_E_CORRUPT_DATA || read.hr == RRV_E_UNSUPPORTED_FORMAT) << std::hex << read.hr;
  }
}

TEST(RoRezuVezo, NullArguments) {
  CRoRezuVezoHandlerReleaser2 handler;
  ASSERT_TRUE(handler);
  CComPtr<IMetaDataContainer> container(CMetaDataContainerImpl::Create());
  CComPtr<IStream> stream = Open("tone.mp3");
  // A null stream or a null container each gives E_POINTER; a null wanted set on its own is
  // allowed, as Read shows.
  EXPECT_EQ(handler->ExtractMetaDataFromStream(nullptr, nullptr, container), E_POINTER);
  EXPECT_EQ(handler->ExtractMetaDataFromStream(nullptr, stream, nullptr), E_POINTER);
}

TEST(RoRezuVezo, MimeDictionaryNamesContentAndLeavesTheStreamAtItsStart) {
  IMimeTypeDictionary* dictionary = GetMimeTypeDictionary();
  ASSERT_NE(dictionary, nullptr);
  struct SCase {
    const char* file;
    const wchar_t* first;  // null: no candidates
  } const cases[] = {{"photo.jpg", L"image/jpeg"},  {"tone.mp3", L"audio/mpeg"}, {"clip.ts", L"video/mp2t"},
                     {"clip.m2ts", L"video/mp2t"},  {"random.bin", nullptr},     {"empty.bin", nullptr}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.file);
    CComPtr<IStream> stream = Open(c.file);
    // The caller owns the returned container, so unique_ptr deletes it; a null result means no
    // candidates.
    std::unique_ptr<IVoStringContainer> types(dictionary->GetMimeTypesFromStream(stream));
    if (!c.first) {
      EXPECT_EQ(types, nullptr);
      continue;
    }
    ASSERT_NE(types, nullptr);
    // Only the first candidate is checked.
    EXPECT_STREQ(types->GetAt(0), c.first);
    ULARGE_INTEGER position{};
    // A zero seek from the current position reports where sniffing left the stream; it must be
    // back at 0 so a reader after it starts at the beginning.
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &position);
    EXPECT_EQ(position.QuadPart, 0u);
  }
  // Only the sign is checked: positive for two names of the same type written in different cases,
  // zero for unrelated types.
  EXPECT_GT(dictionary->CompareMimeTypes(L"audio/x-mp3", L"AUDIO/MPEG"), 0);
  EXPECT_EQ(dictionary->CompareMimeTypes(L"audio/mpeg", L"video/mpeg"), 0);
}

// Every kind of text is plain text to the sniffer, with pictures written as
// text (SVG, however it starts) still named by their type; text is never
// handed to the media module.
TEST(RoRezuVezo, TextIsPlainTextUnlessItIsAPicture) {
  // One small SVG is reused bare, after an XML declaration, and after a DOCTYPE, and each form
  // must still be named image/svg+xml.
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect/></svg>)";
  struct SCase {
    const char* name;
    std::string content;
    const wchar_t* type;
  } const cases[] = {
      {"list", "Shopping list\n- bread\n- milk\n", L"text/plain"},
      {"html", "<!DOCTYPE html>\n<html><body>x</body></html>\n", L"text/plain"},
      {"c", "#include <stdio.h>\nint main(void) { return 0; }\n", L"text/plain"},
      {"script", "#!/bin/sh\necho hi\n", L"text/plain"},
      {"playlist", "#EXTM3U\n#EXTINF:1,x\n/etc/passwd\n", L"text/plain"},
      {"latin1", "Caf\xe9 cr\xe8me br\xfb" "l\xe9" "e\n", L"text/plain"},
      {"svg", svg, L"image/svg+xml"},
      {"svg-declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + svg, L"image/svg+xml"},
      {"svg-doctype",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
       "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n" +
           svg,
       L"image/svg+xml"},
  };
  // mkdtemp replaces the XXXXXX in place, so folder then holds the path of the directory it
  // created.
  char folder[] = "/tmp/rrv-text-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  IMimeTypeDictionary* dictionary = GetMimeTypeDictionary();
  ASSERT_NE(dictionary, nullptr);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = std::filesystem::path(folder) / c.name;
    // The temporary ofstream is flushed and closed at the end of this statement, before the file
    // is opened as a stream.
    std::ofstream(path, std::ios::binary) << c.content;
    CComPtr<IStream> stream;
    ASSERT_EQ(KVFCreateStreamOnUri(path.wstring().c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, &stream), S_OK);
    std::unique_ptr<IVoStringContainer> types(dictionary->GetMimeTypesFromStream(stream));
    ASSERT_NE(types, nullptr);
    EXPECT_STREQ(types->GetAt(0), c.type);
    // Only the cases sniffed as text/plain are passed to the handler, which must refuse them as
    // unsupported.
    if (std::wstring(c.type) != L"text/plain") continue;
    CComPtr<IMetaDataContainer> container(CMetaDataContainerImpl::Create());
    CRoRezuVezoHandlerReleaser2 handler;
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->ExtractMetaDataFromStream(nullptr, stream, container), RRV_E_UNSUPPORTED_FORMAT);
  }
  std::filesystem::remove_all(folder);
}

// Each check runs in a fresh process, so that no earlier test loaded anything.
TEST(RoRezuVezoDeathTest, APhotoDoesNotLoadTheVideoEngine) {
  // The threadsafe style re-runs the test binary for each death test, so each child starts without
  // libraries loaded by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports its verdict only through its exit code; _exit skips destructors and atexit
  // handlers in the child.
  EXPECT_EXIT(
      {
        const SRead read = Read("photo.jpg");
        const bool ok = read.hr == S_OK && ModuleLoaded("libRoRezuVezo.so") && !ModuleLoaded("libavformat") &&
                        !ModuleLoaded("libtag") && !ModuleLoaded("libRoRezuVezoMedia");
        _exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // The same check sees the engine where audio needs it.
  EXPECT_EXIT(
      {
        const SRead read = Read("tone.mp3");
        _exit(read.hr == S_OK && ModuleLoaded("libavformat") ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
