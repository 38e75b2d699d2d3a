/*
 * Maps a GError to an HRESULT by its domain and then its code. Stream errors become the DirectShow
 * file-type, format and decoder codes, and resource errors become Win32 file and access codes. Two
 * core errors become the missing-decoder and negotiation codes. Everything else, including a null
 * error and every library error, becomes E_FAIL.
 */
#include "platform/dshow/graph/GstErrorHResult.h"

#include <gst/gst.h>

#include "platform/dshow/DShow.h"

namespace {

HRESULT FromStreamError(gint code) {
  switch (code) {
    case GST_STREAM_ERROR_TYPE_NOT_FOUND:
    case GST_STREAM_ERROR_WRONG_TYPE:
      return VFW_E_UNKNOWN_FILE_TYPE;
    // Demuxing, format and decode failures all count as a file that is present but cannot be read
    // as its type.
    case GST_STREAM_ERROR_DEMUX:
    case GST_STREAM_ERROR_FORMAT:
    case GST_STREAM_ERROR_DECODE:
      return VFW_E_INVALID_FILE_FORMAT;
    case GST_STREAM_ERROR_CODEC_NOT_FOUND:
      return VFW_E_NO_DECOMPRESSOR;
    case GST_STREAM_ERROR_NOT_IMPLEMENTED:
      return VFW_E_UNSUPPORTED_STREAM;
    default:
      return E_FAIL;
  }
}

HRESULT FromResourceError(gint code) {
  switch (code) {
    case GST_RESOURCE_ERROR_NOT_FOUND:
      return HRESULT_FROM_WIN32(2);  // ERROR_FILE_NOT_FOUND
    case GST_RESOURCE_ERROR_OPEN_READ:
    case GST_RESOURCE_ERROR_READ:
    case GST_RESOURCE_ERROR_SEEK:
      return HRESULT_FROM_WIN32(30);  // ERROR_READ_FAULT
    case GST_RESOURCE_ERROR_NO_SPACE_LEFT:
      return E_OUTOFMEMORY;
    case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
      return E_ACCESSDENIED;
    default:
      return E_FAIL;
  }
}

}  // namespace

HRESULT HResultFromGError(const GError* pError) {
  if (!pError) return E_FAIL;
  if (pError->domain == GST_STREAM_ERROR) return FromStreamError(pError->code);
  if (pError->domain == GST_RESOURCE_ERROR) return FromResourceError(pError->code);
  // Only two core codes are specific: a missing plugin is reported like a stream codec that is not
  // found.
  if (pError->domain == GST_CORE_ERROR) {
    if (pError->code == GST_CORE_ERROR_MISSING_PLUGIN) return VFW_E_NO_DECOMPRESSOR;
    if (pError->code == GST_CORE_ERROR_NEGOTIATION) return VFW_E_NO_ACCEPTABLE_TYPES;
    return E_FAIL;
  }
  if (pError->domain == GST_LIBRARY_ERROR) return E_FAIL;
  return E_FAIL;
}
