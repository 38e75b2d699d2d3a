// Everything of the GDI+ layer in one include.
#pragma once

#include "platform/gdiplus/Bitmap.h"
#include "platform/gdiplus/GdiHandles.h"
#include "platform/gdiplus/GdiTypes.h"
#include "platform/gdiplus/GdiplusStartup.h"
#include "platform/gdiplus/GdiplusTypes.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
