// Filter class ids name GStreamer element factories: the class id of the
// factory "avdec_h264" is a name-based (MD5, version 3) UUID of that name in
// one namespace of our own, so the id is the same in every process and the
// filter blocker can list factories by id.
#pragma once

#include <string_view>

#include "platform/com/Guid.h"

CLSID ElementFactoryClassId(std::string_view svFactoryName);
