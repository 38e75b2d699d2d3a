// Decorates media files made by ffmpeg with what only TagLib writes easily:
// pictures of every type, linked pictures, Ogg and ASF pictures, the ASF
// collection id as a GUID; and damages files in ways the reader must survive.
//
//   FixtureBuilder mp3pics IN OUT FRONT BACK LEAFLET OTHER   (image files)
//   FixtureBuilder mp3link IN OUT URI
//   FixtureBuilder flacpic IN OUT IMAGE
//   FixtureBuilder oggpic  vorbis|opus IN OUT IMAGE
//   FixtureBuilder asf     IN OUT IMAGE GUIDBYTES(32 hex digits, file order)
//   FixtureBuilder mp4implicit IN OUT IMAGE  (a "covr" whose data type is 0)
//   FixtureBuilder flacbomb IN OUT      (picture block length set past the end)
//   FixtureBuilder random  OUT SIZE     (deterministic noise)
//   FixtureBuilder nullts  OUT PACKETS  (transport stream of null packets only)
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<char>& data) {
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

TagLib::ByteVector ImageData(const std::string& path) {
  const std::vector<char> data = ReadAll(path);
  return TagLib::ByteVector(data.data(), static_cast<unsigned int>(data.size()));
}

std::string MimeOf(const std::string& path) { return path.ends_with(".png") ? "image/png" : "image/jpeg"; }

void Copy(const std::string& in, const std::string& out) {
  std::filesystem::copy_file(in, out, std::filesystem::copy_options::overwrite_existing);
}

int Mp3Pictures(char** argv) {
  Copy(argv[2], argv[3]);
  TagLib::MPEG::File file(argv[3]);
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
  tag->setTitle("Tone");
  tag->setArtist("Fixture Builder");
  tag->setAlbum("Sines");
  tag->setTrack(3);
  tag->setYear(2024);
  const TagLib::ID3v2::AttachedPictureFrame::Type types[] = {
      TagLib::ID3v2::AttachedPictureFrame::FrontCover, TagLib::ID3v2::AttachedPictureFrame::BackCover,
      TagLib::ID3v2::AttachedPictureFrame::LeafletPage, TagLib::ID3v2::AttachedPictureFrame::Artist};
  for (int i = 0; i < 4; ++i) {
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setType(types[i]);
    frame->setMimeType(MimeOf(argv[4 + i]));
    frame->setDescription("picture " + std::to_string(i));
    frame->setPicture(ImageData(argv[4 + i]));
    tag->addFrame(frame);
  }
  return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3) ? 0 : 1;
}

int Mp3Link(char** argv) {
  Copy(argv[2], argv[3]);
  TagLib::MPEG::File file(argv[3]);
  auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
  frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  frame->setMimeType("-->");
  frame->setPicture(TagLib::ByteVector(argv[4]));
  file.ID3v2Tag(true)->addFrame(frame);
  return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3) ? 0 : 1;
}

TagLib::FLAC::Picture* FlacPicture(const std::string& path, TagLib::FLAC::Picture::Type type) {
  auto* picture = new TagLib::FLAC::Picture;
  picture->setType(type);
  picture->setMimeType(MimeOf(path));
  picture->setDescription("cover");
  picture->setData(ImageData(path));
  return picture;
}

int FlacPictureFile(char** argv) {
  Copy(argv[2], argv[3]);
  TagLib::FLAC::File file(argv[3]);
  file.removePictures();
  file.addPicture(FlacPicture(argv[4], TagLib::FLAC::Picture::BackCover));
  return file.save() ? 0 : 1;
}

template <class File>
int OggPictureFile(const std::string& in, const std::string& out, const std::string& image) {
  Copy(in, out);
  File file(out.c_str());
  file.tag()->setTitle("Ogg Tone");
  file.tag()->addPicture(FlacPicture(image, TagLib::FLAC::Picture::FrontCover));
  return file.save() ? 0 : 1;
}

int OggPicture(char** argv) {
  if (!std::strcmp(argv[2], "opus")) return OggPictureFile<TagLib::Ogg::Opus::File>(argv[3], argv[4], argv[5]);
  return OggPictureFile<TagLib::Ogg::Vorbis::File>(argv[3], argv[4], argv[5]);
}

// TagLib writes no GUID attributes: a 16-byte attribute with a language goes
// to the Metadata Library object, whose type word is then patched to GUID.
int Asf(char** argv) {
  Copy(argv[2], argv[3]);
  TagLib::ByteVector guid;
  for (size_t i = 0; i + 1 < std::strlen(argv[5]); i += 2)
    guid.append(static_cast<char>(std::stoi(std::string(argv[5] + i, 2), nullptr, 16)));
  {
    TagLib::ASF::File file(argv[3]);
    TagLib::ASF::Picture picture;
    picture.setType(TagLib::ASF::Picture::FrontCover);
    picture.setMimeType(MimeOf(argv[4]));
    picture.setDescription("front");
    picture.setPicture(ImageData(argv[4]));
    file.tag()->setAttribute("WM/Picture", TagLib::ASF::Attribute(picture));
    TagLib::ASF::Attribute id(guid);
    id.setLanguage(1);
    file.tag()->setAttribute("WM/WMCollectionID", id);
    if (!file.save()) return 1;
  }
  std::vector<char> data = ReadAll(argv[3]);
  const std::u16string name = u"WM/WMCollectionID";
  std::vector<char> pattern;
  for (char16_t ch : name) {
    pattern.push_back(static_cast<char>(ch & 0xFF));
    pattern.push_back(static_cast<char>(ch >> 8));
  }
  pattern.push_back(0);
  pattern.push_back(0);
  auto it = std::search(data.begin(), data.end(), pattern.begin(), pattern.end());
  if (it == data.end() || it - data.begin() < 12) return 1;
  const auto at = static_cast<size_t>(it - data.begin());
  data[at - 6] = 6;  // data type: GUID
  data[at - 5] = 0;
  data[at - 12] = 0;  // language list index
  data[at - 11] = 0;
  WriteAll(argv[3], data);
  return 0;
}

// Replaces the "covr" item with one picture whose data type is 0 ("implicit"):
// what the picture is, only its bytes say.
int Mp4ImplicitCover(char** argv) {
  Copy(argv[2], argv[3]);
  TagLib::MP4::File file(argv[3]);
  TagLib::MP4::CoverArtList covers;
  covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::Unknown, ImageData(argv[4])));
  file.tag()->setItem("covr", covers);
  return file.save() ? 0 : 1;
}

// Sets the 24-bit length of the first PICTURE metadata block to its maximum.
int FlacBomb(char** argv) {
  std::vector<char> data = ReadAll(argv[2]);
  size_t pos = 4;
  while (pos + 4 <= data.size()) {
    const auto header = static_cast<unsigned char>(data[pos]);
    const size_t length = (static_cast<unsigned char>(data[pos + 1]) << 16) |
                          (static_cast<unsigned char>(data[pos + 2]) << 8) | static_cast<unsigned char>(data[pos + 3]);
    if ((header & 0x7F) == 6) {
      data[pos + 1] = data[pos + 2] = data[pos + 3] = static_cast<char>(0xFF);
      WriteAll(argv[3], data);
      return 0;
    }
    if (header & 0x80) break;
    pos += 4 + length;
  }
  return 1;
}

int Random(char** argv) {
  std::mt19937 generator(20240607);
  std::vector<char> data(std::stoul(argv[3]));
  for (char& c : data) c = static_cast<char>(generator() & 0xFF);
  WriteAll(argv[2], data);
  return 0;
}

int NullTransportStream(char** argv) {
  std::vector<char> data;
  for (unsigned long i = 0; i < std::stoul(argv[3]); ++i) {
    const char header[] = {0x47, 0x1F, static_cast<char>(0xFF), 0x10};
    data.insert(data.end(), header, header + 4);
    data.insert(data.end(), 184, static_cast<char>(0xFF));
  }
  WriteAll(argv[2], data);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string op = argc > 1 ? argv[1] : "";
  if (op == "mp3pics" && argc == 8) return Mp3Pictures(argv);
  if (op == "mp3link" && argc == 5) return Mp3Link(argv);
  if (op == "flacpic" && argc == 5) return FlacPictureFile(argv);
  if (op == "oggpic" && argc == 6) return OggPicture(argv);
  if (op == "asf" && argc == 6) return Asf(argv);
  if (op == "mp4implicit" && argc == 5) return Mp4ImplicitCover(argv);
  if (op == "flacbomb" && argc == 4) return FlacBomb(argv);
  if (op == "random" && argc == 4) return Random(argv);
  if (op == "nullts" && argc == 4) return NullTransportStream(argv);
  std::cerr << "usage: see the comment at the top of FixtureBuilder.cpp\n";
  return 2;
}
