// Media types from caps and caps from media types. A raw video structure with
// a fixed size becomes a fully specified MEDIATYPE_Video type with a
// VIDEOINFOHEADER2 (top-down rows: biHeight = -height); compressed video,
// audio and text give their major type and a subtype; anything else is a
// byte stream.
#pragma once

#include <gst/gst.h>

#include <string_view>
#include <vector>

#include "platform/dshow/DShow.h"
#include "platform/dshow/graph/GstRef.h"

// Fills *pmt (overwritten, not freed first) from one caps structure. A pad
// named "video_*" is video even where its caps do not say so (image/jpeg).
HRESULT MediaTypeFromStructure(const GstStructure* pStructure, std::string_view svPadName, AM_MEDIA_TYPE* pmt);
// One type per structure of the caps (a byte stream for ANY or empty caps),
// each task-allocated.
std::vector<AM_MEDIA_TYPE*> MediaTypesFromCaps(const GstCaps* pCaps, std::string_view svPadName);
// The caps a media type stands for: raw video of its subtype (any raw format
// for GUID_NULL), with the size of its format block when it has one; ANY for
// types that name no raw video.
GstCapsRef CapsFromMediaType(const AM_MEDIA_TYPE& mt);
// The caps a pad has agreed on; for a ghost pad that has not passed data
// yet, those of its target. Null when none.
GstCapsRef CurrentCaps(GstPad* pPad);
