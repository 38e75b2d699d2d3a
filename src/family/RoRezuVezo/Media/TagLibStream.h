// A read-only TagLib::IOStream over an IStream.
#pragma once

#include <taglib/tiostream.h>

#include "platform/com/Stream.h"

namespace RoRezuVezo {

class CTagLibStream final : public TagLib::IOStream {
 public:
  // Wraps the stream (not owned; it must outlive this object).
  explicit CTagLibStream(IStream* pStream);

  TagLib::FileName name() const override { return ""; }
  // Never more than what is left of the stream, whatever length is asked.
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return m_bOpen; }
  void seek(long offset, Position p = Beginning) override;
  long tell() const override;
  long length() override { return static_cast<long>(m_ullSize); }
  void truncate(long) override {}

 private:
  IStream* m_pStream;
  ULONGLONG m_ullSize = 0;
  // Where the stream stands, kept here because TagLib asks for it before
  // every read (damaged files make it read tens of thousands of times);
  // -1 when a seek failed and the stream must be asked.
  LONGLONG m_llPosition = -1;
  bool m_bOpen = false;
};

}  // namespace RoRezuVezo
