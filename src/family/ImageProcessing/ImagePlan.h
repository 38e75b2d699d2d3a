// What the operations of an image ask of its export, gathered before the
// picture is decoded: knowing the box first lets the decoder skip detail.
#pragma once

#include "family/ImageProcessing/ImageProcessInterfaces.h"

namespace ImageProcess {

struct SImagePlan {
  bool bResize = false;
  SIZE box{0, 0};
  bool bKeepAspectRatio = true;
  bool bCropToAspectRatio = true;
  bool bAutoOrient = false;
  bool bLosslessOrientation = false;  // kept: the export always encodes anew
  bool bFlattenAlpha = false;
};

// {5C2F9D0F-7E13-4A86-9B4C-3D1E6F8A2C70}
inline constexpr IID IID_IImagePlanStep{0x5C2F9D0F, 0x7E13, 0x4A86, {0x9B, 0x4C, 0x3D, 0x1E, 0x6F, 0x8A, 0x2C, 0x70}};

// The library's own side of every operation it makes.
struct IImagePlanStep : IUnknown {
  static constexpr const IID& kIID = IID_IImagePlanStep;
  virtual void ApplyTo(SImagePlan& plan) = 0;

 protected:
  ~IImagePlanStep() = default;
};

}  // namespace ImageProcess
