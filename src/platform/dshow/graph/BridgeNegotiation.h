// Media type negotiation the DirectShow way between an element pin and the
// input pin of a filter of another kind: fully specified candidate types are
// made from the caps the pad can give (intersected with each type the input
// pin enumerates, then fixated) and offered to the input pin's
// ReceiveConnection until one is accepted.
#pragma once

#include <gst/gst.h>

#include "platform/dshow/DShow.h"

// *pmtAccepted (overwritten) receives the accepted type. With pmtRequired only
// that type is offered. VFW_E_NO_ACCEPTABLE_TYPES when none is accepted.
HRESULT NegotiateForeignConnection(IPin* pOut, GstPad* pPad, IPin* pIn, const AM_MEDIA_TYPE* pmtRequired,
                                   AM_MEDIA_TYPE* pmtAccepted);
