// The picture holder: shared ownership of one GDI+ image. Pictures travel
// between the frame-based extractors and the dispatcher in such a holder.
#pragma once

#include <boost/shared_ptr.hpp>

namespace Gdiplus {
class Image;
}

using KVPicturePtr = boost::shared_ptr<Gdiplus::Image>;
