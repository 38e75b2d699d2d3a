// The source element of "Tarn File Source (Async.)": a GstBaseSrc that reads
// the component's IStream. It works in pull mode (random access), says it is
// seekable and gives the stream's size; reads are serialised under a lock
// because each one seeks the shared stream first.
#pragma once

#include <gst/gst.h>

#include "platform/com/Stream.h"

// A new source (floating reference) without a stream.
GstElement* CreateIStreamSource();
// Gives the source its stream (it keeps a reference); before it starts.
void SetIStreamSourceStream(GstElement* pSource, IStream* pStream);
