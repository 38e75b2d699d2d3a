// The bridge from a GStreamer pad to an input pin of a filter of another kind
// (one built on DirectShow-style base classes, which knows nothing of
// GStreamer): a GstBaseSink (sync=false) that hands every buffer to the pin's
// IMemInputPin::Receive on the streaming thread, turns its unlock and
// unlock_stop into BeginFlush and EndFlush, EOS into EndOfStream, caps
// changes into the media type of the next sample, accept-caps into
// QueryAccept, and its state changes into the filter's Pause, Run and Stop.
#pragma once

#include <gst/gst.h>

#include "platform/dshow/DShow.h"

// A new sink (floating reference) for the connected pin and the type of the
// connection; null when the pin has no IMemInputPin.
GstElement* CreateBridgeSink(IPin* pForeignPin, const AM_MEDIA_TYPE& mt);
