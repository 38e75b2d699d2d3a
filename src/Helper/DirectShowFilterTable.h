// The tables of the source and splitter choice: which filters may open a
// media type (by MIME type or "CONTAINER." key), the descriptors of the
// source and splitter filters, and the media type handed to a source when it
// opens a file. Built once per process, read-only afterwards.
#pragma once

#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/dshow/DShow.h"
#include "platform/dshow/base/MediaTypeObject.h"

struct IVoConfigurationCallbacks;

namespace DirectShowHelper {

// Makes a filter that has no class id of its own.
using CreateFilterRoutine = HRESULT (*)(IGraphBuilder* pGraph, IBaseFilter** ppFilter);
// Runs on an added filter.
using FilterRoutine = HRESULT (*)(IGraphBuilder* pGraph, IBaseFilter* pFilter);
// Runs after a source opened its file: adds what the source needs behind it
// and hands out the filter whose output pins carry the streams.
using AfterOpenRoutine = HRESULT (*)(IGraphBuilder* pGraph, IBaseFilter* pSource, const std::wstring& strKey,
                                     IVoConfigurationCallbacks* pCallback, IBaseFilter** ppStreamsFilter);
// Runs after a splitter was connected behind its source.
using AfterConnectRoutine = void (*)(IGraphBuilder* pGraph, IBaseFilter* pSplitter,
                                     IVoConfigurationCallbacks* pCallback);

struct SSourceFilterDescriptor {
  const wchar_t* pszName;  // null: the class id's text names it
  CLSID clsid;             // GUID_NULL: made by pfnCreate
  CreateFilterRoutine pfnCreate;
  FilterRoutine pfnAfterAdd;
  AfterOpenRoutine pfnAfterOpen;
  bool bAfterOpenFailureFails;
  const wchar_t* pszMimeType;
  const wchar_t* pszContainerKey;
  bool bOpensStreams;  // through the family's stream-source interface
};

struct SSplitterFilterDescriptor {
  const wchar_t* pszName;
  CLSID clsid;
  AfterConnectRoutine pfnAfterConnect;
};

// The candidates for a MIME type or container key, source first, in table
// order. Container keys match case-insensitively, MIME types by their
// canonical spelling.
std::vector<CLSID> FilterCandidates(const std::wstring& strKey);
// The descriptor of a candidate, or null when it is no source (splitter).
const SSourceFilterDescriptor* FindSourceDescriptor(REFCLSID clsid);
const SSplitterFilterDescriptor* FindSplitterDescriptor(REFCLSID clsid);
// The media type a source is given for the key; false when there is none.
// Logs "Mediatype %s mapped to subtype %s".
bool GetAMMediaTypeFromMediaType(const std::wstring& strKey, CMediaType& mt);

// The routines of the descriptors (defined with the source choice).
HRESULT AddSplitterAfterOpen(IGraphBuilder* pGraph, IBaseFilter* pSource, const std::wstring& strKey,
                             IVoConfigurationCallbacks* pCallback, IBaseFilter** ppStreamsFilter);
void AddDVSplitterForInterleaved(IGraphBuilder* pGraph, IBaseFilter* pSplitter, IVoConfigurationCallbacks* pCallback);
HRESULT CreateMultipleAudioSource(IGraphBuilder* pGraph, IBaseFilter** ppFilter);

}  // namespace DirectShowHelper
