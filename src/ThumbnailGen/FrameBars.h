// Black bars of a video frame: letterbox bars (near-black rows at the top
// and bottom) or pillarbox bars (near-black columns at the left and right).
// The frame is judged on the picture inside its bars, so bars neither make
// a flat picture look varied nor a good picture look flat.
#pragma once

#include <vector>

#include "platform/dshow/DShow.h"

namespace FrameBars {

// The rectangle (memory rows and columns) of the picture inside the bars of
// a 32-bit frame; the whole frame when it has no bars. Bars lie on one axis
// only, are equally thick on both sides (the thinner side counts), and take
// at most a quarter of the frame on each side: a dark frame with a small
// bright object in the middle has no bars.
RECT FindPicture(const BITMAPINFOHEADER& bih, const BYTE* pPixels);

// The pixels of the rectangle as a frame of their own, with its header.
std::vector<BYTE> CopyPicture(const BITMAPINFOHEADER& bih, const BYTE* pPixels, const RECT& rcPicture,
                              BITMAPINFOHEADER& bihPicture);

}  // namespace FrameBars
