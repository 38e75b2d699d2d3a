// Everything of the component object model layer in one include.
#pragma once

#include "platform/com/AtlDllModule.h"
#include "platform/com/AtlModule.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/ComClassFactory.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComObjectCached.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ComTypes.h"
#include "platform/com/Guid.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/Stream.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
