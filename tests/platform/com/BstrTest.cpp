/*
 * Checks the BSTR functions and CComBSTR. It covers the byte-length prefix stored just before the
 * text, the terminator, embedded NULs, null and empty strings, odd byte lengths, and reallocating
 * from a string's own text. StoredPrefix reads the prefix directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/Bstr.h"
#include "platform/com/ComBSTR.h"

namespace {

// Copies the four bytes in front of the text, where the length prefix is stored.
std::uint32_t StoredPrefix(BSTR bstr) {
  std::uint32_t prefix = 0;
  std::memcpy(&prefix, reinterpret_cast<const char*>(bstr) - sizeof(prefix), sizeof(prefix));
  return prefix;
}

TEST(Bstr, LengthPrefixHoldsBytesAndTextIsTerminated) {
  BSTR s = SysAllocString(L"h\u00e9llo");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 5 * sizeof(OLECHAR));
  // The prefix holds bytes: 5 characters × sizeof(OLECHAR).
  EXPECT_EQ(StoredPrefix(s), 5 * sizeof(OLECHAR));
  EXPECT_EQ(s[5], L'\0');
  SysFreeString(s);
}

TEST(Bstr, LengthCountsEmbeddedNulsAndEmptyIsNotNull) {
  const OLECHAR text[] = {L'a', L'\0', L'b'};
  BSTR s = SysAllocStringLen(text, 3);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(s[2], L'b');
  EXPECT_EQ(s[3], L'\0');
  BSTR empty = SysAllocString(L"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], L'\0');
  SysFreeString(s);
  SysFreeString(empty);
}

TEST(Bstr, NullSourceGivesZeroedCharacters) {
  BSTR s = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 4u);
  // Five zeros: four characters and the terminator.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(s[i], L'\0');
  SysFreeString(s);
}

TEST(Bstr, NullBstrIsEmptyAndFreeable) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(Bstr, ByteLengthMayBeOddAndIsStillTerminated) {
  BSTR s = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(s), 3u);
  EXPECT_EQ(SysStringLen(s), 0u);
  // Comparing 4 bytes checks the 3 given bytes and a zero byte after them.
  EXPECT_EQ(std::memcmp(s, "abc", 4), 0);
  SysFreeString(s);
}

TEST(Bstr, ReallocFromItsOwnText) {
  BSTR s = SysAllocString(L"abcdef");
  // The source lies inside the string being replaced.
  ASSERT_TRUE(SysReAllocStringLen(&s, s + 2, 3));
  EXPECT_STREQ(s, L"cde");
  EXPECT_EQ(SysStringLen(s), 3u);
  ASSERT_TRUE(SysReAllocString(&s, s + 1));
  EXPECT_STREQ(s, L"de");
  SysFreeString(s);
}

TEST(Bstr, ComBstrCopiesKeepLength) {
  // The string has an embedded NUL and length 3; the copy is a separate allocation of the same
  // length.
  CComBSTR a(std::wstring(L"x\0y", 3));
  CComBSTR b = a;
  EXPECT_EQ(b.Length(), 3u);
  EXPECT_NE(static_cast<BSTR>(a), static_cast<BSTR>(b));
  EXPECT_EQ(b.ToWString(), std::wstring(L"x\0y", 3));
  CComBSTR none(static_cast<const wchar_t*>(nullptr));
  EXPECT_TRUE(none.IsEmpty());
  // Copying a null CComBSTR gives null, not an empty string.
  EXPECT_EQ(CComBSTR(none).m_str, nullptr);
}

}  // namespace
