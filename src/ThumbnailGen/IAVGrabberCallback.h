// The receiver of the samples that the grabber filter (AVGrabber) lets
// through: called on the graph's streaming thread, one sample per GrabNext.
#pragma once

#include "platform/dshow/DShow.h"

// {32D119C5-EC9A-4D5A-BEAE-2A7DBA78425E}
inline constexpr IID IID_IAVGrabberCallback{
    0x32D119C5, 0xEC9A, 0x4D5A, {0xBE, 0xAE, 0x2A, 0x7D, 0xBA, 0x78, 0x42, 0x5E}};

struct IAVGrabberCallback : virtual IUnknown {
  static constexpr const IID& kIID = IID_IAVGrabberCallback;
  // The sample is valid for the call only; what the callback returns is not read.
  virtual HRESULT SampleReceived(IMediaSample* pSample) = 0;

 protected:
  ~IAVGrabberCallback() = default;
};
