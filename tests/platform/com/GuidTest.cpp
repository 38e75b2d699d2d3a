/*
 * Tests GUID text conversion. GuidToString writes the braced upper-case form, and GuidFromString
 * reads it back with or without braces and in any case. Malformed text must fail without touching
 * the output. CLSIDFromString and IIDFromString accept only the braced form, and StringFromGUID2
 * needs a buffer with room for the terminating nul.
 */
#include <gtest/gtest.h>

#include "platform/com/Guid.h"

namespace {

constexpr GUID kSample{0x0123abcd, 0x4567, 0x89ef, {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}};
// The exact text form of kSample that the tests compare against.
constexpr const wchar_t* kSampleText = L"{0123ABCD-4567-89EF-FEDC-BA9876543210}";

TEST(Guid, ToStringIsBracedUpperCaseAndRoundTrips) {
  EXPECT_EQ(GuidToString(kSample), kSampleText);
  GUID parsed{};
  ASSERT_TRUE(GuidFromString(GuidToString(kSample).c_str(), &parsed));
  EXPECT_EQ(parsed, kSample);
}

TEST(Guid, ParsesWithoutBracesInAnyCase) {
  GUID parsed{};
  ASSERT_TRUE(GuidFromString(L"0123abcd-4567-89ef-fedc-ba9876543210", &parsed));
  EXPECT_EQ(parsed, kSample);
}

TEST(Guid, RejectsMalformedTextAndLeavesTargetAlone) {
  const wchar_t* bad[] = {
      L"",
      L"{}",
      L"{0123ABCD-4567-89EF-FEDC-BA9876543210",    // no closing brace
      L"0123ABCD-4567-89EF-FEDC-BA9876543210}",    // no opening brace
      L"{0123ABCD-4567-89EF-FEDC-BA987654321}",    // one digit short
      L"{0123ABCD-4567-89EF-FEDC-BA98765432100}",  // one digit long
      L"{0123ABCD-4567-89EF-FEDCBA-9876543210}",   // dash moved
      L"{0123ABCG-4567-89EF-FEDC-BA9876543210}",   // not hex
      L"{+123ABCD-4567-89EF-FEDC-BA9876543210}",   // sign
      L"{0123ABCD 4567-89EF-FEDC-BA9876543210}",   // space for dash
      L"(0123ABCD-4567-89EF-FEDC-BA9876543210)",
  };
  for (const wchar_t* text : bad) {
    // The target is preset to kSample, so the next check can tell whether a failed parse wrote
    // anything.
    GUID target = kSample;
    EXPECT_FALSE(GuidFromString(text, &target)) << text;
    EXPECT_EQ(target, kSample) << text;
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(text, &clsid), E_INVALIDARG) << text;
  }
  GUID target{};
  EXPECT_FALSE(GuidFromString(nullptr, &target));
}

TEST(Guid, ClsidFromStringNeedsBraces) {
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromString(kSampleText, &clsid), S_OK);
  EXPECT_EQ(clsid, kSample);
  EXPECT_EQ(IIDFromString(L"0123ABCD-4567-89EF-FEDC-BA9876543210", &clsid), E_INVALIDARG);
}

TEST(Guid, StringFromGuid2NeedsRoomForTheNul) {
  wchar_t buf[39];
  // 38 characters fit the text but not the nul, so the call fails with 0; with 39 it returns 39, a
  // count that includes the nul.
  EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);
  EXPECT_EQ(StringFromGUID2(kSample, buf, 39), 39);
  EXPECT_STREQ(buf, kSampleText);
}

}  // namespace
