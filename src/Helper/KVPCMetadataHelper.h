// Media type detection: the textual media type of a local file (read with
// the metadata library), the media type of a URI that is not a local file
// (asked of the data-services component), and MIME-type equality.
#pragma once

#include <string>

#include "Helper/MediaTypeInfo.h"

namespace MetaData {

// strText receives the textual media type of the file ("CONTAINER.MP3{AUDIO.
// MPEG1_L3}"), or stays empty when the file cannot be read. A null URI leaves
// strText untouched.
void CreateMediaTypeFromUri(const wchar_t* pszUri, std::wstring& strText);

// The media type the data-services component reports for the URI; an empty
// record when it reports none.
CMediaTypeInfo GetObjectMediaType(const wchar_t* pszUri);

// Whether two MIME types name the same type: by the metadata library's MIME
// dictionary when it can be loaded, else case-insensitively. Null or empty
// texts compare as plain strings.
bool IsSameMimeType(const wchar_t* pszFirst, const wchar_t* pszSecond);

}  // namespace MetaData
