// The one conversion from GLib's error convention (a GError of the file or
// key-file domain) to an HRESULT.
#pragma once

#include <glib.h>

#include "platform/com/ComTypes.h"

HRESULT HResultFromGLibError(const GError* pError);
