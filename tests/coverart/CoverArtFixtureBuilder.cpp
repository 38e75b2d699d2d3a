// Adds pictures to audio files with TagLib, for the cover-art fixtures that
// ffmpeg cannot write (several picture types, linked pictures, Ogg and ASF
// pictures). Used by make_fixtures.sh only.
//
//   CoverArtFixtureBuilder id3 FILE.mp3 TYPE:PICTURE.jpg...   (TYPE: a number)
//   CoverArtFixtureBuilder link FILE.mp3 URI                  (front cover, "-->")
//   CoverArtFixtureBuilder xiph FILE.ogg|FILE.opus PICTURE.jpg
//   CoverArtFixtureBuilder asf FILE.wma PICTURE.jpg
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Reads a whole file opened read-only; on failure the process exits, so callers never get an empty
// result from an unreadable file.
TagLib::ByteVector ReadAll(const char* path) {
  TagLib::FileStream stream(path, true);
  if (!stream.isOpen()) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(1);
  }
  return stream.readBlock(static_cast<unsigned long>(stream.length()));
}

// Saves only an ID3v2.3 tag and strips any other tag types from the file.
bool SaveId3(TagLib::MPEG::File& file) {
  return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3);
}

void AddApic(TagLib::ID3v2::Tag* tag, int type, const TagLib::String& mime, const TagLib::ByteVector& data) {
  // Allocated with new because TagLib's addFrame takes ownership of the frame.
  auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
  frame->setTextEncoding(TagLib::String::Latin1);
  frame->setMimeType(mime);
  frame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(type));
  frame->setPicture(data);
  tag->addFrame(frame);
}

bool Id3(int argc, char** argv) {
  // ID3v2Tag(true) creates the tag when the file has none.
  TagLib::MPEG::File file(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    // Each argument is TYPE:PATH, e.g. "3:front.jpg" gives type 3 and the path front.jpg. Without
    // a colon, npos + 1 wraps to 0, so the whole argument is used as both type text and path.
    const size_t colon = arg.find(':');
    AddApic(file.ID3v2Tag(true), std::atoi(arg.substr(0, colon).c_str()), "image/jpeg",
            ReadAll(arg.substr(colon + 1).c_str()));
  }
  return SaveId3(file);
}

bool Link(char** argv) {
  TagLib::MPEG::File file(argv[2]);
  // The MIME type "-->" marks the picture data as a link, so the URI text is stored in place of
  // image bytes.
  AddApic(file.ID3v2Tag(true), TagLib::ID3v2::AttachedPictureFrame::FrontCover, "-->", TagLib::ByteVector(argv[3]));
  return SaveId3(file);
}

TagLib::FLAC::Picture* FlacPicture(const char* path) {
  // Returned raw; XiphComment::addPicture takes ownership of it.
  auto* picture = new TagLib::FLAC::Picture;
  picture->setType(TagLib::FLAC::Picture::FrontCover);
  picture->setMimeType("image/jpeg");
  picture->setData(ReadAll(path));
  return picture;
}

// OggFile is a Vorbis or Opus file; both expose a Xiph comment through tag().
template <class OggFile>
bool Xiph(char** argv) {
  OggFile file(argv[2]);
  if (!file.isValid()) return false;
  file.tag()->addPicture(FlacPicture(argv[3]));
  return file.save();
}

bool Asf(char** argv) {
  TagLib::ASF::File file(argv[2]);
  if (!file.isValid()) return false;
  TagLib::ASF::Picture picture;
  picture.setType(TagLib::ASF::Picture::FrontCover);
  picture.setMimeType("image/jpeg");
  picture.setPicture(ReadAll(argv[3]));
  // The picture is stored as a WM/Picture attribute of the ASF tag.
  file.tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(picture));
  return file.save();
}

bool Run(int argc, char** argv) {
  const std::string verb = argv[1];
  const std::string target = argv[2];
  if (verb == "id3") return Id3(argc, argv);
  if (verb == "link" && argc == 4) return Link(argv);
  // The .opus check comes first; any other xiph target is opened as Vorbis.
  if (verb == "xiph" && argc == 4 && target.ends_with(".opus")) return Xiph<TagLib::Ogg::Opus::File>(argv);
  if (verb == "xiph" && argc == 4) return Xiph<TagLib::Ogg::Vorbis::File>(argv);
  if (verb == "asf" && argc == 4) return Asf(argv);
  // An unknown verb or a wrong argument count is a failure.
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // argc < 3 short-circuits, so Run can read argv[1] and argv[2] unchecked.
  if (argc < 3 || !Run(argc, argv)) {
    std::fprintf(stderr, "CoverArtFixtureBuilder: failed: %s\n", argc > 1 ? argv[1] : "(no verb)");
    return 1;
  }
  return 0;
}
