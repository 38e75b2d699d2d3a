/*
 * Maps a media key, either a MIME type or a "CONTAINER." name, to the DirectShow filters to try
 * and to the media type a source is handed. Keys pass through TableKey both when the tables are
 * built and when they are looked up, so case, MIME parameters and the listed aliases do not
 * matter. The candidate and media-type tables are built once, on first use, under call_once. The
 * source and splitter descriptor arrays are constant and are searched by class id. GUID_NULL, the
 * candidate stored for "audio/l16", matches the one source descriptor that carries a creation
 * function in place of a class id.
 */
#include "Helper/DirectShowFilterTable.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>
#include <utility>

#include "family/TarnFilters/TarnFilterInterfaces.h"
#include "logger/KVCheckedSteps.h"
#include "logger/KVDescriptions.h"

#undef KV_LOG_CATEGORY
#define KV_LOG_CATEGORY L"KVPCHelper"

namespace DirectShowHelper {
namespace {

// {6B6D0800-9ADA-11D0-A520-00A0D10129C0}: the Windows Media source.
constexpr CLSID kClsidWindowsMediaSource{0x6B6D0800, 0x9ADA, 0x11D0, {0xA5, 0x20, 0x00, 0xA0, 0xD1, 0x01, 0x29, 0xC0}};
// {D51BD5A2-7548-11CF-A520-0080C77EF58A}
constexpr CLSID kClsidMidiParser{0xD51BD5A2, 0x7548, 0x11CF, {0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A}};
// {D2855FA9-61A7-4DB0-B979-71F297C17A04}
constexpr GUID kMediaSubtypeOgg{0xD2855FA9, 0x61A7, 0x4DB0, {0xB9, 0x79, 0x71, 0xF2, 0x97, 0xC1, 0x7A, 0x04}};

// Lower-cases one wide character at a time with towlower.
std::wstring Lower(std::wstring str) {
  std::transform(str.begin(), str.end(), str.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return str;
}

// A case-insensitive starts-with test: "CONTAINER.MPEG4" lowers to "container.mpeg4", so it counts
// as a container key.
bool IsContainerKey(const std::wstring& strKey) { return Lower(strKey).rfind(L"container.", 0) == 0; }

// Other spellings of the MIME types of the tables.
std::wstring CanonicalMimeType(const std::wstring& strMimeType) {
  static const std::map<std::wstring, std::wstring> aliases = {
      {L"video/x-msvideo", L"video/avi"}, {L"video/msvideo", L"video/avi"},   {L"audio/x-wav", L"audio/wav"},
      {L"audio/wave", L"audio/wav"},      {L"audio/x-aiff", L"audio/aiff"},   {L"audio/mp4a-latm", L"audio/mp4"},
      {L"video/x-m4v", L"video/mp4"},     {L"audio/x-mp3", L"audio/mp3"},     {L"audio/mpeg3", L"audio/mp3"},
      {L"video/h264", L"video/H264"},     {L"audio/x-midi", L"audio/midi"},
  };
  // Parameters after the first ';' are cut before lower-casing, and a string without ';' is kept
  // whole. For example, "Video/X-MSVideo;codecs=1" becomes "video/x-msvideo", which the aliases
  // turn into "video/avi".
  std::wstring strType = Lower(strMimeType.substr(0, strMimeType.find(L';')));
  const auto it = aliases.find(strType);
  // The alias is lowered too, so "video/h264" maps to "video/h264" and matches the table's
  // "video/H264" once that key passes through here.
  return it == aliases.end() ? strType : Lower(it->second);
}

// The key as the tables store it.
std::wstring TableKey(const std::wstring& strKey) {
  // Container keys are only lower-cased, with no ';' cut and no alias. Every table insert and
  // every look-up goes through this, so both sides end in the same form.
  return IsContainerKey(strKey) ? Lower(strKey) : CanonicalMimeType(strKey);
}

// One table row: each key gets every candidate, in the order listed.
struct SRow {
  std::vector<const wchar_t*> keys;
  std::vector<CLSID> candidates;
};

const std::multimap<std::wstring, CLSID>& FilterTable() {
  static std::multimap<std::wstring, CLSID> table;
  static std::once_flag once;
  // call_once builds the table on the first call from any thread; later calls only read it.
  std::call_once(once, [] {
    const SRow rows[] = {
        {{L"video/mp4", L"video/quicktime", L"video/x-3gpp", L"video/x-3gpp2", L"audio/mp4", L"audio/quicktime",
          L"CONTAINER.MPEG4", L"CONTAINER.MOV", L"CONTAINER.3GPP", L"CONTAINER.3GPP2"},
         {CLSID_TarnFileSourceAsync, CLSID_TarnMP4Splitter}},
        {{L"video/avi", L"CONTAINER.AVI"}, {CLSID_TarnFileSourceAsync, CLSID_TarnMP4Splitter, CLSID_AviSplitter}},
        {{L"video/mpeg", L"video/mpeg2", L"video/mpeg-2", L"video/mp2t", L"video/mp2p", L"audio/mpeg",
          L"CONTAINER.MPEG1", L"CONTAINER.MPEG2_TS", L"CONTAINER.MPEG2_TTS", L"CONTAINER.MPEG2_PS"},
         {CLSID_TarnFileSourceAsync, CLSID_TarnMPEG2Splitter}},
        {{L"video/x-ms-dvr", L"video/wtv", L"CONTAINER.DVR_MS", L"CONTAINER.WTV"}, {CLSID_StreamBufferSource}},
        {{L"video/x-ms-wmv", L"video/x-ms-asf", L"audio/x-ms-wma", L"audio/x-ms-asf", L"CONTAINER.ASF"},
         {CLSID_WMAsfReader, kClsidWindowsMediaSource}},
        {{L"video/x-dv", L"video/H264", L"audio/aac", L"audio/x-aac", L"audio/mp3", L"audio/mp2", L"audio/mp1",
          L"audio/wav", L"audio/aiff", L"audio/x-ac3", L"audio/amr", L"audio/amr-wb", L"audio/x-flac",
          L"CONTAINER.AAC_ADTS", L"CONTAINER.AAC_ADIF", L"CONTAINER.DV", L"CONTAINER.MP1", L"CONTAINER.MP2",
          L"CONTAINER.MP3", L"CONTAINER.WAVE", L"CONTAINER.AIFF", L"CONTAINER.AC3", L"CONTAINER.AMR",
          L"CONTAINER.AWB", L"CONTAINER.FLAC", L"CONTAINER.H264",
          // A container the metadata library cannot name (raw H.265 or MPEG
          // video, say) is tried as an elementary stream: the parser finds
          // its format by the content.
          L"CONTAINER.UNKNOWN"},
         {CLSID_TarnFileSourceAsync, CLSID_TarnESParser}},
        {{L"video/ogg", L"video/x-ogg", L"audio/ogg", L"audio/x-ogg", L"application/ogg", L"application/x-ogg",
          L"CONTAINER.OGG"},
         {CLSID_TarnFileSourceAsync, CLSID_TarnOggSplitter}},
        {{L"video/x-flv", L"CONTAINER.FLV"}, {CLSID_TarnFileSourceAsync, CLSID_TarnFLVSplitter}},
        {{L"video/x-tivo", L"CONTAINER.TIVO"}, {CLSID_TiVoSource, CLSID_TarnMPEG2Splitter}},
        {{L"video/x-matroska", L"audio/x-matroska", L"CONTAINER.MATROSKA"},
         {CLSID_TarnFileSourceAsync, CLSID_TarnMKVSplitter}},
        {{L"video/x-smv", L"CONTAINER.SMV"}, {CLSID_TarnFileSourceAsync, CLSID_TarnSMVSplitter}},
        {{L"audio/x-cda", L"CONTAINER.CDDA"}, {CLSID_TarnAudioCDFilter}},
        {{L"audio/midi", L"CONTAINER.MIDI"}, {CLSID_TarnFileSourceAsync, kClsidMidiParser}},
        {{L"audio/l16", L"CONTAINER.LPCM"}, {GUID_NULL}},
        {{L"audio/x-nsla", L"CONTAINER.NSLA"}, {CLSID_TarnSeamlessAudioSource}},
    };
    // A multimap keeps equal keys in insertion order, so a key's candidates come out in row order.
    // For example, "video/avi" gives TarnFileSourceAsync, then TarnMP4Splitter, then AviSplitter.
    for (const SRow& row : rows)
      for (const wchar_t* pszKey : row.keys)
        for (const CLSID& clsid : row.candidates) table.emplace(TableKey(pszKey), clsid);
  });
  return table;
}

// Searched by class id in array order. The one GUID_NULL entry matches the GUID_NULL candidate of
// "audio/l16" and "CONTAINER.LPCM", and it carries &CreateMultipleAudioSource where every other
// entry has null.
constexpr SSourceFilterDescriptor kSourceDescriptors[] = {
    {L"Tarn File Source (Async.)", CLSID_TarnFileSourceAsync, nullptr, nullptr, &AddSplitterAfterOpen, true, nullptr,
     nullptr, true},
    {L"Tarn Seamless Audio Source", CLSID_TarnSeamlessAudioSource, nullptr, nullptr, nullptr, false, L"audio/x-nsla",
     L"CONTAINER.NSLA", false},
    {L"Tarn Photo Source", CLSID_TarnPhotoSource, nullptr, nullptr, nullptr, false, nullptr, nullptr, false},
    {L"TiVo Source", CLSID_TiVoSource, nullptr, nullptr, &AddSplitterAfterOpen, true, L"video/x-tivo",
     L"CONTAINER.TIVO", false},
    {L"Stream Buffer Source Filter", CLSID_StreamBufferSource, nullptr, nullptr, nullptr, false, L"video/x-ms-dvr",
     L"CONTAINER.DVR_MS", false},
    {L"WM ASF Reader", CLSID_WMAsfReader, nullptr, nullptr, nullptr, false, L"video/x-ms-asf", L"CONTAINER.ASF",
     false},
    {nullptr, kClsidWindowsMediaSource, nullptr, nullptr, nullptr, false, L"video/x-ms-asf", L"CONTAINER.ASF", false},
    {L"Tarn Multiple Audio Source", GUID_NULL, &CreateMultipleAudioSource, nullptr, nullptr, false, L"audio/l16",
     L"CONTAINER.LPCM", false},
    {L"Tarn Audio CD Filter", CLSID_TarnAudioCDFilter, nullptr, nullptr, nullptr, false, L"audio/cdda",
     L"CONTAINER.CDDA", false},
};

// Only the AVI and Tarn MP4 splitters carry &AddDVSplitterForInterleaved; every other entry has
// null in that place.
constexpr SSplitterFilterDescriptor kSplitterDescriptors[] = {
    {L"Tarn MPEG2 Splitter", CLSID_TarnMPEG2Splitter, nullptr},
    {L"Tarn Ogg Splitter", CLSID_TarnOggSplitter, nullptr},
    {L"Tarn FLV Splitter", CLSID_TarnFLVSplitter, nullptr},
    {L"Tarn MKV Splitter", CLSID_TarnMKVSplitter, nullptr},
    {L"Tarn SMV Splitter", CLSID_TarnSMVSplitter, nullptr},
    {L"MPEG Splitter", CLSID_MPEG1Splitter, nullptr},
    {L"MPEG2 Demultiplexer", CLSID_MPEG2Demultiplexer, nullptr},
    {L"AVI Splitter", CLSID_AviSplitter, &AddDVSplitterForInterleaved},
    {L"Tarn MP4 Splitter", CLSID_TarnMP4Splitter, &AddDVSplitterForInterleaved},
    {L"Wave Parser", CLSID_WAVEParser, nullptr},
    {L"Midi Parser", kClsidMidiParser, nullptr},
    {L"Tarn ES Parser", CLSID_TarnESParser, nullptr},
};

// Media types handed to a source: major type and subtype per key.
const std::map<std::wstring, std::pair<GUID, GUID>>& MediaTypeTable() {
  // Built once, the same way as FilterTable, but a std::map, so each key has one media type.
  static std::map<std::wstring, std::pair<GUID, GUID>> table;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::pair<const wchar_t*, GUID> subtypes[] = {
        {L"audio/mp1", MEDIASUBTYPE_MPEG1Audio},         {L"audio/mp2", MEDIASUBTYPE_MPEG1Audio},
        {L"audio/mpeg", MEDIASUBTYPE_MPEG1Audio},        {L"audio/x-aac", MEDIASUBTYPE_MPEG1Audio},
        {L"CONTAINER.AAC_ADTS", MEDIASUBTYPE_MPEG1Audio}, {L"CONTAINER.AAC_ADIF", MEDIASUBTYPE_MPEG1Audio},
        {L"audio/x-ac3", MEDIASUBTYPE_DOLBY_AC3},        {L"audio/wav", MEDIASUBTYPE_WAVE},
        {L"CONTAINER.WAVE", MEDIASUBTYPE_WAVE},           {L"audio/aiff", MEDIASUBTYPE_AIFF},
        {L"CONTAINER.AIFF", MEDIASUBTYPE_AIFF},           {L"video/avi", MEDIASUBTYPE_Avi},
        {L"video/mp1s", MEDIASUBTYPE_MPEG1System},        {L"video/mpeg", MEDIASUBTYPE_MPEG1System},
        {L"CONTAINER.MPEG1", MEDIASUBTYPE_MPEG1System},   {L"video/mpeg2", MEDIASUBTYPE_MPEG2_PROGRAM},
        {L"video/mp2p", MEDIASUBTYPE_MPEG2_PROGRAM},      {L"CONTAINER.MPEG2_PS", MEDIASUBTYPE_MPEG2_PROGRAM},
        {L"video/mp2t", MEDIASUBTYPE_MPEG2_TRANSPORT},    {L"CONTAINER.MPEG2_TS", MEDIASUBTYPE_MPEG2_TRANSPORT},
        {L"audio/ogg", kMediaSubtypeOgg},                 {L"audio/x-ogg", kMediaSubtypeOgg},
        {L"video/ogg", kMediaSubtypeOgg},                 {L"video/x-ogg", kMediaSubtypeOgg},
        {L"application/ogg", kMediaSubtypeOgg},           {L"application/x-ogg", kMediaSubtypeOgg},
    };
    // Every listed key gets major type MEDIATYPE_Stream with its subtype; "CONTAINER.WAVE", for
    // example, is stored as "container.wave" with MEDIASUBTYPE_WAVE. If a key repeats, emplace
    // keeps the first value.
    for (const auto& [pszKey, subtype] : subtypes) table.emplace(TableKey(pszKey), std::make_pair(MEDIATYPE_Stream, subtype));
    // The MIDI keys get MEDIATYPE_Midi with a GUID_NULL subtype instead.
    table.emplace(TableKey(L"audio/midi"), std::make_pair(MEDIATYPE_Midi, GUID_NULL));
    table.emplace(TableKey(L"CONTAINER.MIDI"), std::make_pair(MEDIATYPE_Midi, GUID_NULL));
  });
  return table;
}

}  // namespace

// An unknown key gives an empty vector. For example, "Audio/X-WAV" canonicalises to "audio/wav"
// and yields TarnFileSourceAsync, then TarnESParser.
std::vector<CLSID> FilterCandidates(const std::wstring& strKey) {
  std::vector<CLSID> candidates;
  const auto range = FilterTable().equal_range(TableKey(strKey));
  for (auto it = range.first; it != range.second; ++it) candidates.push_back(it->second);
  return candidates;
}

// A linear search in which the first match wins, giving nullptr when no entry has the class id.
// The pointer points into a static array and stays valid for the program's life.
const SSourceFilterDescriptor* FindSourceDescriptor(REFCLSID clsid) {
  for (const SSourceFilterDescriptor& descriptor : kSourceDescriptors)
    if (descriptor.clsid == clsid) return &descriptor;
  return nullptr;
}

// The same search over the splitter array; a class id listed only as a source, such as TiVoSource,
// gives nullptr here.
const SSplitterFilterDescriptor* FindSplitterDescriptor(REFCLSID clsid) {
  for (const SSplitterFilterDescriptor& descriptor : kSplitterDescriptors)
    if (descriptor.clsid == clsid) return &descriptor;
  return nullptr;
}

// On a miss this returns false and leaves mt as it was.
bool GetAMMediaTypeFromMediaType(const std::wstring& strKey, CMediaType& mt) {
  const auto it = MediaTypeTable().find(TableKey(strKey));
  if (it == MediaTypeTable().end()) return false;
  // mt is replaced by a type built from the major type, then given the subtype.
  mt = CMediaType(&it->second.first);
  mt.SetSubtype(&it->second.second);
  // The log shows the key as it was passed in, before normalising.
  KVRuntimeLogger::Log(KVRuntimeLogger::LogSeverityInfo, KV_LOG_CATEGORY, L"Mediatype %ls mapped to subtype %ls",
                       strKey.c_str(), KVRuntimeLogger::DescribeGuid(it->second.second).c_str());
  return true;
}

}  // namespace DirectShowHelper
