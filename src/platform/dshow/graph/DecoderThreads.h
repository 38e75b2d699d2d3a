// How many threads each video decoder of the process may start.
//
// libav's decoders (avdec_h264, avdec_hevc, ...) start as many threads as
// the machine has cores unless their "max-threads" says otherwise. One
// thumbnail at a time is best served by that, but a process decoding N
// videos at once (kvthumb batch with N workers) would keep N x C decoder
// threads busy on C cores, and they would spend their time being switched
// in and out. Such a process shares the cores out through the environment
// variable KV_DECODER_THREADS, which it sets before the first graph is built:
// it is read once per process, as libvips reads VIPS_CONCURRENCY.
#pragma once

#include <gst/gst.h>

#include <optional>

// The threads a value of KV_DECODER_THREADS asks for: its leading decimal
// number when that is positive (read as libvips reads VIPS_CONCURRENCY);
// none for anything else, or for no value (null), which leaves the decoders
// their own choice.
std::optional<int> ParseDecoderThreads(const char* pszValue);

// Gives the element the process's decoder threads when the process asked for
// a number and the element has an integer "max-threads" property; leaves
// every other element as it is.
void ApplyDecoderThreads(GstElement* pElement);
