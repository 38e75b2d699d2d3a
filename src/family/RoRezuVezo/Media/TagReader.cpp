/*
 * Reads tags and embedded pictures with TagLib into the general metadata container. Read wraps the
 * IStream in a CTagLibStream and picks one reader by the container name. That reader opens the
 * matching TagLib file type without audio properties and checks that the file is valid. It writes
 * the common fields through WriteCommonTags, then hands each picture the format carries to a
 * CCoverArtWriter. A file TagLib finds invalid returns RRV_E_CORRUPT_DATA before anything is
 * written.
 */
#include "family/RoRezuVezo/Media/TagReader.h"

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cstdio>
#include <memory>

#include "family/RoRezuVezo/Media/CoverArtWriter.h"
#include "family/RoRezuVezo/Media/TagLibStream.h"
#include "family/RoRezuVezo/RoRezuVezoKeys.h"

namespace RoRezuVezo {
namespace {

// The one place where TagLib's error convention (a file that is not valid)
// becomes an HRESULT.
HRESULT HResultFromTagLib(const TagLib::File& file) { return file.isValid() ? S_OK : RRV_E_CORRUPT_DATA; }

const BYTE* Bytes(const TagLib::ByteVector& data) { return reinterpret_cast<const BYTE*>(data.data()); }

// Empty values are skipped, so a missing field never overwrites or creates a key.
void SetText(IPropertyContainer* pGeneral, const wchar_t* pszKey, const TagLib::String& strValue) {
  if (!strValue.isEmpty()) pGeneral->SetString(pszKey, strValue.toWString().c_str());
}

// Zero is skipped because TagLib reports a missing track or year as 0.
void SetNumber(IPropertyContainer* pGeneral, const wchar_t* pszKey, unsigned int uValue) {
  if (uValue > 0) pGeneral->SetLong(pszKey, static_cast<LONG>(uValue));
}

TagLib::String FirstProperty(const TagLib::PropertyMap& properties, const char* pszName) {
  auto it = properties.find(pszName);
  // Empty when the property is absent or has no values. Otherwise only the first value is used.
  return it == properties.end() || it->second.isEmpty() ? TagLib::String() : it->second.front();
}

void WriteCommonTags(TagLib::File& file, IPropertyContainer* pGeneral) {
  if (const TagLib::Tag* pTag = file.tag()) {
    SetText(pGeneral, kKeyTitle, pTag->title());
    SetText(pGeneral, kKeyCreator, pTag->artist());
    SetText(pGeneral, kKeyAlbum, pTag->album());
    SetText(pGeneral, kKeyGenre, pTag->genre());
    SetText(pGeneral, kKeyComment, pTag->comment());
    SetNumber(pGeneral, kKeyTrackNumber, pTag->track());
    SetNumber(pGeneral, kKeyProductionYear, pTag->year());
  }
  // Album artist, composer and disc number come from the property map, which unifies the field
  // names across the tag formats.
  const TagLib::PropertyMap properties = file.properties();
  SetText(pGeneral, kKeyAlbumArtist, FirstProperty(properties, "ALBUMARTIST"));
  SetText(pGeneral, kKeyComposer, FirstProperty(properties, "COMPOSER"));
  unsigned int uDisc = 0;
  // "%u" stops at the first non-digit, so "3/12" gives 3. An empty or non-numeric value matches
  // nothing and writes no key.
  if (std::sscanf(FirstProperty(properties, "DISCNUMBER").to8Bit(true).c_str(), "%u", &uDisc) == 1)
    SetNumber(pGeneral, kKeyDiscNumber, uDisc);
}

// A picture's data, or the URI it carries when its MIME type is "-->".
void AddPicture(CCoverArtWriter& writer, int iType, const TagLib::String& strMimeType,
                const TagLib::String& strDescription, const TagLib::ByteVector& data, TagLib::String::Type eLinkText) {
  const COVER_ART_CATEGORY eCategory = CCoverArtWriter::CategoryOfPictureType(iType);
  // A link's data bytes are the URI text, decoded with the encoding its format uses.
  if (strMimeType.toWString() == kLinkedPictureMimeType) {
    writer.AddLink(eCategory, strDescription.toWString(), TagLib::String(data, eLinkText).toWString());
    return;
  }
  writer.AddPicture(eCategory, strMimeType.toWString(), strDescription.toWString(), Bytes(data), data.size());
}

void ReadId3v2Pictures(TagLib::ID3v2::Tag* pTag, CCoverArtWriter& writer) {
  if (!pTag) return;
  for (TagLib::ID3v2::Frame* pFrame : pTag->frameList("APIC")) {
    // Frames in the APIC list that are not AttachedPictureFrame objects are skipped.
    const auto* pPicture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(pFrame);
    if (!pPicture) continue;
    // ID3v2 links are ISO-8859-1 text.
    AddPicture(writer, pPicture->type(), pPicture->mimeType(),
                                                    pPicture->description(), pPicture->picture(),
                                                    TagLib::String::Latin1);
  }
}

// Serves both FLAC picture blocks and Ogg comment pictures. Their link text is decoded as UTF-8.
void ReadFlacPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures, CCoverArtWriter& writer) {
  for (const TagLib::FLAC::Picture* pPicture : pictures) {
    AddPicture(writer, pPicture->type(), pPicture->mimeType(), pPicture->description(),
                                      pPicture->data(), TagLib::String::UTF8);
  }
}

// What the first bytes of a picture say it is; null when they are none of
// the formats a "covr" item may hold.
const wchar_t* MimeTypeOfPictureBytes(const TagLib::ByteVector& data) {
  // Only the leading signature is checked. Anything matching none of the four gives null.
  if (data.startsWith(TagLib::ByteVector("\xFF\xD8\xFF", 3))) return L"image/jpeg";
  if (data.startsWith(TagLib::ByteVector("\x89PNG\r\n\x1A\n", 8))) return L"image/png";
  if (data.startsWith("GIF87a") || data.startsWith("GIF89a")) return L"image/gif";
  if (data.startsWith("BM")) return L"image/bmp";
  return nullptr;
}

// The data type of the cover's atom, or its bytes where the type names no
// picture format (0, "implicit", which some taggers write).
const wchar_t* Mp4CoverMimeType(const TagLib::MP4::CoverArt& cover) {
  switch (cover.format()) {
    case TagLib::MP4::CoverArt::JPEG:
      return L"image/jpeg";
    case TagLib::MP4::CoverArt::PNG:
      return L"image/png";
    case TagLib::MP4::CoverArt::BMP:
      return L"image/bmp";
    case TagLib::MP4::CoverArt::GIF:
      return L"image/gif";
    // A format value outside the four named ones falls back to sniffing the data.
    default:
      return MimeTypeOfPictureBytes(cover.data());
  }
}

// The common tags of a file and the pictures of its ID3v2 tag (null: none).
HRESULT ReadWithId3v2(TagLib::File& file, TagLib::ID3v2::Tag* pId3v2, IPropertyContainer* pGeneral) {
  // An invalid file returns before any tag is written.
  const HRESULT hr = HResultFromTagLib(file);
  if (FAILED(hr)) return hr;
  WriteCommonTags(file, pGeneral);
  CCoverArtWriter writer(pGeneral);
  ReadId3v2Pictures(pId3v2, writer);
  return S_OK;
}

HRESULT ReadMpeg(CTagLibStream& io, IPropertyContainer* pGeneral) {
  // The last argument false skips the audio properties; only tags are parsed.
  TagLib::MPEG::File file(&io, TagLib::ID3v2::FrameFactory::instance(), false);
  return ReadWithId3v2(file, file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr, pGeneral);
}

HRESULT ReadMp4(CTagLibStream& io, IPropertyContainer* pGeneral) {
  TagLib::MP4::File file(&io, false);
  const HRESULT hr = HResultFromTagLib(file);
  if (FAILED(hr)) return hr;
  WriteCommonTags(file, pGeneral);
  CCoverArtWriter writer(pGeneral);
  const TagLib::MP4::Tag* pTag = file.tag();
  // A file with no "covr" item still succeeds with its common tags written.
  if (!pTag || !pTag->contains("covr")) return S_OK;
  // "covr" has no picture types: every cover is a front cover.
  for (const TagLib::MP4::CoverArt& cover : pTag->item("covr").toCoverArtList()) {
    const wchar_t* pszMimeType = Mp4CoverMimeType(cover);
    // Skipping a cover does not use up an index, so the stored pictures stay numbered without
    // gaps.
    if (!pszMimeType) continue;  // no picture that a decoder takes
    const TagLib::ByteVector data = cover.data();
    writer.AddPicture(CoverArtFront, pszMimeType, L"", Bytes(data), data.size());
  }
  return S_OK;
}

HRESULT ReadFlac(CTagLibStream& io, IPropertyContainer* pGeneral) {
  TagLib::FLAC::File file(&io, TagLib::ID3v2::FrameFactory::instance(), false);
  const HRESULT hr = HResultFromTagLib(file);
  if (FAILED(hr)) return hr;
  WriteCommonTags(file, pGeneral);
  CCoverArtWriter writer(pGeneral);
  ReadFlacPictures(file.pictureList(), writer);
  return S_OK;
}

// Ogg files carry pictures as METADATA_BLOCK_PICTURE comments.
template <class OggFile>
HRESULT ReadOggAs(CTagLibStream& io, IPropertyContainer* pGeneral) {
  // Rewinds because a failed earlier attempt in ReadOgg has moved the stream.
  io.seek(0);
  OggFile file(&io, false);
  const HRESULT hr = HResultFromTagLib(file);
  if (FAILED(hr)) return hr;
  TagLib::Ogg::XiphComment* pComment = file.tag();
  // A failed attempt returns before writing, so the next codec is tried against an untouched
  // container.
  if (!pComment) return RRV_E_CORRUPT_DATA;
  WriteCommonTags(file, pGeneral);
  CCoverArtWriter writer(pGeneral);
  ReadFlacPictures(pComment->pictureList(), writer);
  return S_OK;
}

HRESULT ReadOgg(CTagLibStream& io, IPropertyContainer* pGeneral) {
  // Tried in this order, and the first success wins. If all four fail, Speex's error is returned.
  HRESULT hr = ReadOggAs<TagLib::Ogg::Vorbis::File>(io, pGeneral);
  if (FAILED(hr)) hr = ReadOggAs<TagLib::Ogg::Opus::File>(io, pGeneral);
  if (FAILED(hr)) hr = ReadOggAs<TagLib::Ogg::FLAC::File>(io, pGeneral);
  if (FAILED(hr)) hr = ReadOggAs<TagLib::Ogg::Speex::File>(io, pGeneral);
  return hr;
}

// A GUID stored little-endian (as ASF does) in braced upper-case form.
std::wstring GuidText(const TagLib::ByteVector& data) {
  // The caller guarantees 16 bytes.
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  wchar_t szText[39];
  // The first three fields are byte-swapped and the last eight bytes are kept in order. Bytes 00
  // 11 … FF give {33221100-5544-7766-8899-AABBCCDDEEFF}.
  std::swprintf(szText, 39, L"{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", p[3], p[2],
                p[1], p[0], p[5], p[4], p[7], p[6], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
  return szText;
}

void ReadCollectionId(const TagLib::ASF::AttributeListMap& attributes, IPropertyContainer* pGeneral) {
  auto it = attributes.find("WM/WMCollectionID");
  if (it == attributes.end() || it->second.isEmpty()) return;
  // Only the first value of the attribute is used.
  const TagLib::ASF::Attribute& attribute = it->second.front();
  if (attribute.type() == TagLib::ASF::Attribute::GuidType && attribute.toByteVector().size() == 16) {
    pGeneral->SetString(kKeyWMCollectionID, GuidText(attribute.toByteVector()).c_str());
  } else if (attribute.type() == TagLib::ASF::Attribute::UnicodeType) {
    SetText(pGeneral, kKeyWMCollectionID, attribute.toString());
  }
}

// Besides the common tags, writes the collection ID and the WM/Picture attributes.
HRESULT ReadAsf(CTagLibStream& io, IPropertyContainer* pGeneral) {
  TagLib::ASF::File file(&io, false);
  const HRESULT hr = HResultFromTagLib(file);
  if (FAILED(hr)) return hr;
  WriteCommonTags(file, pGeneral);
  const TagLib::ASF::Tag* pTag = file.tag();
  if (!pTag) return S_OK;
  const TagLib::ASF::AttributeListMap& attributes = pTag->attributeListMap();
  ReadCollectionId(attributes, pGeneral);
  auto it = attributes.find("WM/Picture");
  if (it == attributes.end()) return S_OK;
  CCoverArtWriter writer(pGeneral);
  for (const TagLib::ASF::Attribute& attribute : it->second) {
    const TagLib::ASF::Picture picture = attribute.toPicture();
    // Attributes that do not hold a valid picture are skipped.
    if (!picture.isValid()) continue;
    AddPicture(writer, picture.type(), picture.mimeType(), picture.description(),
                                     picture.picture(), TagLib::String::UTF8);
  }
  return S_OK;
}

HRESULT ReadWave(CTagLibStream& io, IPropertyContainer* pGeneral) {
  TagLib::RIFF::WAV::File file(&io, false);
  return ReadWithId3v2(file, file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr, pGeneral);
}

HRESULT ReadAiff(CTagLibStream& io, IPropertyContainer* pGeneral) {
  TagLib::RIFF::AIFF::File file(&io, false);
  // For AIFF, tag() is the ID3v2 tag itself.
  return ReadWithId3v2(file, file.hasID3v2Tag() ? file.tag() : nullptr, pGeneral);
}

}  // namespace

// Each call builds a new CTagLibStream, so reading starts again from the start of the stream.
HRESULT CTagReader::Read(IStream* pStream, const std::wstring& strContainer, IPropertyContainer* pGeneral) {
  CTagLibStream io(pStream);
  // STG_E_READFAULT means the size query or the rewind failed.
  if (!io.isOpen()) return STG_E_READFAULT;
  // Exact, case-sensitive names. "MP2" and "MP1" share the MPEG reader with "MP3".
  if (strContainer == L"MP3" || strContainer == L"MP2" || strContainer == L"MP1") return ReadMpeg(io, pGeneral);
  if (strContainer == L"MPEG4" || strContainer == L"MOV" || strContainer == L"3GPP" || strContainer == L"3GPP2")
    return ReadMp4(io, pGeneral);
  if (strContainer == L"FLAC") return ReadFlac(io, pGeneral);
  if (strContainer == L"OGG") return ReadOgg(io, pGeneral);
  if (strContainer == L"ASF") return ReadAsf(io, pGeneral);
  if (strContainer == L"WAVE") return ReadWave(io, pGeneral);
  if (strContainer == L"AIFF") return ReadAiff(io, pGeneral);
  // S_FALSE, a success code, for containers with no tag reader. Nothing is written.
  return S_FALSE;
}

}  // namespace RoRezuVezo
