// A bin that finds the type of its input (typefind) and then plugs the
// parser or demuxer that takes it: one of the candidate factories in order,
// or, without candidates, the best-ranked parser or demuxer whose input
// matches. Each output pad of that element shows on the bin under its own
// name; the bin says no-more-pads when all are there. Content that no
// candidate takes fails with a stream error.
#pragma once

#include <gst/gst.h>

#include <string>
#include <vector>

// A new bin (floating reference) with the sink pad "sink".
GstElement* CreateTypefindBin(std::vector<std::string> candidates);
