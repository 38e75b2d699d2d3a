// Metadata keys and media names that the library writes and the component
// reads.
#pragma once

namespace RoRezuVezo {

// General container.
inline constexpr const wchar_t* kKeyContainerFormat = L"VUDA.MetaData.ContainerFormat";
inline constexpr const wchar_t* kKeyMimeType = L"VUDA.MetaData.MimeType";
inline constexpr const wchar_t* kKeyWMCollectionID = L"VUDA.MetaData.WMCollectionID";
inline constexpr const wchar_t* kKeyTitle = L"VUDA.MetaData.Title";
inline constexpr const wchar_t* kKeyAlbum = L"VUDA.MetaData.Album";
inline constexpr const wchar_t* kKeyCreator = L"VUDA.MetaData.Creator";
inline constexpr const wchar_t* kKeyAlbumArtist = L"VUDA.MetaData.AlbumArtist";
inline constexpr const wchar_t* kKeyComposer = L"VUDA.MetaData.Composer";
inline constexpr const wchar_t* kKeyGenre = L"VUDA.MetaData.Genre";
inline constexpr const wchar_t* kKeyComment = L"VUDA.MetaData.Comment";
inline constexpr const wchar_t* kKeyTrackNumber = L"VUDA.MetaData.TrackNumber";
inline constexpr const wchar_t* kKeyDiscNumber = L"VUDA.MetaData.DiscNumber";
inline constexpr const wchar_t* kKeyProductionYear = L"VUDA.MetaData.ProductionYear";
inline constexpr const wchar_t* kKeyDuration = L"VUDA.MetaData.Duration";

// Per-stream containers.
inline constexpr const wchar_t* kKeyStreamType = L"VUDA.MetaData.StreamType";
inline constexpr const wchar_t* kKeyStreamFormat = L"VUDA.MetaData.StreamFormat";
// Dimension of a video or image stream, in pixels.
inline constexpr const wchar_t* kKeyFrameSize = L"VUDA.MetaData.FrameSize";

// Cover art: "VUDA.MetaData.CoverArt" + category + field + "." + index, and
// "VUDA.MetaData.CoverArt" + category + "Count".
inline constexpr const wchar_t* kCoverArtPrefix = L"VUDA.MetaData.CoverArt";
inline constexpr const wchar_t* kCoverArtFront = L"Front";
inline constexpr const wchar_t* kCoverArtBack = L"Back";
inline constexpr const wchar_t* kCoverArtBooklet = L"Booklet";
inline constexpr const wchar_t* kCoverArtOther = L"Other";
// A picture whose MIME type is this carries a URI (a String value) instead
// of embedded bytes.
inline constexpr const wchar_t* kLinkedPictureMimeType = L"-->";

// Stream types.
inline constexpr const wchar_t* kStreamAudio = L"AUDIO";
inline constexpr const wchar_t* kStreamVideo = L"VIDEO";
inline constexpr const wchar_t* kStreamImage = L"IMAGE";
inline constexpr const wchar_t* kStreamSlideshow = L"SLIDESHOW";
inline constexpr const wchar_t* kUnknown = L"UNKNOWN";

}  // namespace RoRezuVezo
