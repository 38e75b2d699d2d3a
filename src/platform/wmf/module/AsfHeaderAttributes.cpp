#include "platform/wmf/module/AsfHeaderAttributes.h"

#include <taglib/asffile.h>
#include <taglib/asftag.h>

#include <cstring>

#include "family/RoRezuVezo/Media/TagLibStream.h"

namespace {

using TagLib::ASF::Attribute;

// The one place where TagLib's error convention (a file that is not valid)
// becomes an HRESULT.
HRESULT HResultFromTagLib(const TagLib::File& file) { return file.isValid() ? S_OK : WMF_E_INVALID_DATA; }

template <class T>
std::vector<BYTE> BytesOf(const T& value) {
  std::vector<BYTE> vecBytes(sizeof value);
  std::memcpy(vecBytes.data(), &value, sizeof value);
  return vecBytes;
}

std::vector<BYTE> BytesOf(const TagLib::ByteVector& data) {
  const auto* p = reinterpret_cast<const BYTE*>(data.data());
  return std::vector<BYTE>(p, p + data.size());
}

// ASF stores a GUID's first three fields little-endian; they are assembled
// field by field, so the structure is right whatever the machine's order.
std::vector<BYTE> GuidBytes(const TagLib::ByteVector& data) {
  const auto* p = reinterpret_cast<const BYTE*>(data.data());
  GUID guid{};
  guid.Data1 = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  guid.Data2 = static_cast<std::uint16_t>(p[4] | p[5] << 8);
  guid.Data3 = static_cast<std::uint16_t>(p[6] | p[7] << 8);
  std::memcpy(guid.Data4, p + 8, sizeof guid.Data4);
  return BytesOf(guid);
}

std::vector<BYTE> StringBytes(const TagLib::String& text) {
  const std::wstring strText = text.toWString();
  const auto* p = reinterpret_cast<const BYTE*>(strText.c_str());
  return std::vector<BYTE>(p, p + (strText.size() + 1) * sizeof(wchar_t));
}

// TagLib keeps a picture attribute parsed; its bytes are the picture
// rendered back as the file stores it.
std::vector<BYTE> BinaryBytes(const Attribute& attribute) {
  const TagLib::ASF::Picture picture = attribute.toPicture();
  return picture.isValid() ? BytesOf(picture.render()) : BytesOf(attribute.toByteVector());
}

void SetValue(const Attribute& attribute, SWMAttribute& out) {
  switch (attribute.type()) {
    case Attribute::UnicodeType:
      out.eType = WMT_TYPE_STRING;
      out.vecValue = StringBytes(attribute.toString());
      return;
    case Attribute::BoolType:
      out.eType = WMT_TYPE_BOOL;
      out.vecValue = BytesOf(static_cast<BOOL>(attribute.toBool() ? TRUE : FALSE));
      return;
    case Attribute::DWordType:
      out.eType = WMT_TYPE_DWORD;
      out.vecValue = BytesOf(static_cast<DWORD>(attribute.toUInt()));
      return;
    case Attribute::QWordType:
      out.eType = WMT_TYPE_QWORD;
      out.vecValue = BytesOf(static_cast<ULONGLONG>(attribute.toULongLong()));
      return;
    case Attribute::WordType:
      out.eType = WMT_TYPE_WORD;
      out.vecValue = BytesOf(static_cast<WORD>(attribute.toUShort()));
      return;
    case Attribute::GuidType: {
      // A GUID of another length than 16 is reported as it is, so that a
      // caller that checks the length can refuse it.
      const TagLib::ByteVector data = attribute.toByteVector();
      out.eType = WMT_TYPE_GUID;
      out.vecValue = data.size() == sizeof(GUID) ? GuidBytes(data) : BytesOf(data);
      return;
    }
    case Attribute::BytesType:
    default:
      out.eType = WMT_TYPE_BINARY;
      out.vecValue = BinaryBytes(attribute);
      return;
  }
}

}  // namespace

HRESULT CAsfHeaderAttributes::Read(IStream* pStream, std::vector<SWMAttribute>& vecAttributes) {
  vecAttributes.clear();
  if (!pStream) return E_POINTER;
  RoRezuVezo::CTagLibStream io(pStream);
  if (!io.isOpen()) return STG_E_READFAULT;
  TagLib::ASF::File file(&io, false);
  const HRESULT hr = HResultFromTagLib(file);
  if (FAILED(hr)) return hr;
  const TagLib::ASF::Tag* pTag = file.tag();
  if (!pTag) return S_OK;
  for (const auto& [name, attributes] : pTag->attributeListMap()) {
    for (const Attribute& attribute : attributes) {
      SWMAttribute entry;
      entry.strName = name.toWString();
      entry.wStreamNum = static_cast<WORD>(attribute.stream());
      entry.wLangIndex = static_cast<WORD>(attribute.language());
      SetValue(attribute, entry);
      vecAttributes.push_back(std::move(entry));
    }
  }
  return S_OK;
}
