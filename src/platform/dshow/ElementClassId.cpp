/*
 * Derives a class id from a factory name as a version 3 name-based UUID: MD5 runs over the 16
 * namespace bytes followed by the name's bytes, and the first 16 digest bytes fill the CLSID
 * fields in big-endian order.
 */
#include "platform/dshow/ElementClassId.h"

#include <openssl/evp.h>

#include <cstring>

namespace {

// {3D761998-8926-47A1-A160-ED1A80ACF174} in network byte order.
constexpr unsigned char kNamespace[16] = {0x3D, 0x76, 0x19, 0x98, 0x89, 0x26, 0x47, 0xA1,
                                          0xA1, 0x60, 0xED, 0x1A, 0x80, 0xAC, 0xF1, 0x74};

}  // namespace

CLSID ElementFactoryClassId(std::string_view svFactoryName) {
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  unsigned int cbDigest = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx && EVP_DigestInit_ex2(ctx, EVP_md5(), nullptr) && EVP_DigestUpdate(ctx, kNamespace, sizeof kNamespace) &&
      EVP_DigestUpdate(ctx, svFactoryName.data(), svFactoryName.size())) {
    EVP_DigestFinal_ex(ctx, digest, &cbDigest);
  }
  EVP_MD_CTX_free(ctx);
  // Byte 6 keeps its low nibble under a high nibble of 3, and byte 8 gets its top bits set to 10;
  // for example 0xF7 becomes 0x37, and 0xFF at byte 8 becomes 0xBF.
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x30);  // version 3
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);  // RFC 4122 variant
  CLSID clsid{};
  // Digest bytes 01 02 03 04 give Data1 0x01020304.
  clsid.Data1 = (DWORD{digest[0]} << 24) | (DWORD{digest[1]} << 16) | (DWORD{digest[2]} << 8) | digest[3];
  clsid.Data2 = static_cast<WORD>((digest[4] << 8) | digest[5]);
  clsid.Data3 = static_cast<WORD>((digest[6] << 8) | digest[7]);
  std::memcpy(clsid.Data4, digest + 8, 8);
  return clsid;
}
