// Media type helpers of the DirectShow base classes: copying and freeing the
// format blocks of AM_MEDIA_TYPE with the task allocator, and comparing
// types. Header and source need no GStreamer.
#pragma once

#include "platform/dshow/DShow.h"

// Frees the format block and the unknown of *pmt (not pmt itself).
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a task-allocated type and its format block; null is allowed.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// A deep copy into *pmtTarget (which is overwritten, not freed first).
HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
// A task-allocated deep copy; null when out of memory.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pmtSource);
// Exactly equal types: every GUID and the format block byte for byte.
bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);
