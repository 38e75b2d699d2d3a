// The one conversion from GStreamer's error convention (a GError of one of
// its error domains) to an HRESULT.
#pragma once

#include <glib.h>

#include "platform/com/ComTypes.h"

HRESULT HResultFromGError(const GError* pError);
