/*
 * Tests a key-value property container in which each key holds exactly one typed value. Setting a
 * key replaces its whole value, and getters of another type, or for a missing key, give defaults.
 * Keys are walked by index in UTF-16 code-unit order and can be rendered as text. Access tracking,
 * when switched on, marks known keys (exact names or prefix entries in a table) as read or set.
 * Two reports list the present known keys that were or were not accessed. Reference counting
 * starts at zero and refuses to reach the largest LONG.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Toolkit/KVFoundation/BinaryReceiver.h"
#include "Toolkit/KVFoundation/ContainerRefCount.h"
#include "Toolkit/KVFoundation/PropertyContainerImpl.h"
#include "Toolkit/KVFoundation/StringReceiver.h"
#include "platform/com/ComPtr.h"

using namespace RoRezuVezo;

namespace {

CComPtr<IPropertyContainer> NewContainer() { return CComPtr<IPropertyContainer>(new CPropertyContainerImpl()); }

std::wstring StringOf(IPropertyContainer* p, const wchar_t* key) {
  CStringReceiver receiver;
  p->GetString(key, &receiver);
  return receiver.GetValue();
}

std::wstring KeyAt(IPropertyContainer* p, ULONG index) {
  CStringReceiver receiver;
  p->GetKeyAt(index, &receiver);
  return receiver.GetValue();
}

std::wstring TextAt(IPropertyContainer* p, ULONG index) {
  CStringReceiver receiver;
  p->GetValueTextAt(index, &receiver);
  return receiver.GetValue();
}

LONG StateOf(IPropertyContainer* p, const wchar_t* key) {
  LONG state = -1;
  EXPECT_EQ(p->GetKeyAccessState(key, &state), S_OK);
  return state;
}

// Records every call, so that "not called" can be told from "called empty".
struct CRecordingReceiver final : IBinaryReceiver {
  // Splits the byte buffer into wide strings at each NUL; text after the last NUL is dropped. E.g.
  // bytes of "a\0bc\0" give "a" and "bc". Each call replaces the earlier list, so only the last
  // report is kept.
  void Receive(const BYTE* pData, ULONG cb) override {
    ++calls;
    const auto* text = reinterpret_cast<const wchar_t*>(pData);
    keys.clear();
    // cb is in bytes, so it is divided by the wide-character size to count units.
    for (size_t i = 0, start = 0; i < cb / sizeof(wchar_t); ++i) {
      if (text[i] == L'\0') {
        keys.emplace_back(text + start, text + i);
        start = i + 1;
      }
    }
  }
  // Stays 0 when no report called the receiver, which an empty key list cannot show.
  int calls = 0;
  std::vector<std::wstring> keys;
};

}  // namespace

TEST(PropertyContainer, MissingKeysGiveDefaults) {
  auto p = NewContainer();
  EXPECT_FALSE(p->HasProperty(L"k"));
  EXPECT_EQ(StringOf(p, L"k"), L"");
  EXPECT_EQ(p->GetLong(L"k"), 0);
  EXPECT_EQ(p->GetDimension(L"k").cx, 0);
  EXPECT_FALSE(p->GetBoolean(L"k"));
  EXPECT_EQ(p->GetDouble(L"k"), 0.0);
  EXPECT_EQ(p->GetDateTime(L"k").dwHighDateTime, 0u);
  EXPECT_EQ(p->GetInt64(L"k"), 0);
  CBinaryReceiver bytes;
  // The receiver is preloaded with one byte, so an empty result proves GetBytes on a missing key
  // replaced its value.
  bytes.Receive(reinterpret_cast<const BYTE*>("x"), 1);
  p->GetBytes(L"k", &bytes);
  EXPECT_TRUE(bytes.GetValue().empty());
  // An index past the end, here 0 of an empty container, gives empty text rather than failing.
  EXPECT_EQ(KeyAt(p, 0), L"");
  EXPECT_EQ(TextAt(p, 0), L"");
}

TEST(PropertyContainer, SetReplacesTheWholeValueAndGettersReadTheirOwnField) {
  auto p = NewContainer();
  ASSERT_TRUE(p->SetLong(L"k", 7));
  EXPECT_EQ(p->GetLong(L"k"), 7);
  ASSERT_TRUE(p->SetString(L"k", L"seven"));
  // The string replaced the long entirely, so the long getter falls back to 0.
  EXPECT_EQ(p->GetLong(L"k"), 0);
  EXPECT_EQ(StringOf(p, L"k"), L"seven");
  const LONGLONG big = 1LL << 40;
  ASSERT_TRUE(p->SetInt64(L"k", &big));
  EXPECT_EQ(StringOf(p, L"k"), L"");
  EXPECT_EQ(p->GetInt64(L"k"), big);
  EXPECT_EQ(p->GetCount(), 1u);
  EXPECT_EQ(p->Remove(L"k"), S_OK);
  // Removing a key that is already gone still reports S_OK.
  EXPECT_EQ(p->Remove(L"k"), S_OK);
  EXPECT_EQ(p->GetCount(), 0u);
}

TEST(PropertyContainer, BytesAreCopiedAndNullArgumentsRefused) {
  auto p = NewContainer();
  BYTE data[] = {1, 2, 3};
  // A null key or null data is refused, and nothing is stored for either.
  EXPECT_FALSE(p->SetBytes(nullptr, data, 3));
  EXPECT_FALSE(p->SetBytes(L"b", nullptr, 3));
  EXPECT_FALSE(p->HasProperty(L"b"));
  ASSERT_TRUE(p->SetBytes(L"b", data, 3));
  // Changing the source after SetBytes must not show up, proving the bytes were copied.
  data[0] = 9;
  CBinaryReceiver bytes;
  p->GetBytes(L"b", &bytes);
  EXPECT_EQ(bytes.GetValue(), (std::vector<BYTE>{1, 2, 3}));
  // A zero length with non-null data is accepted and stores an empty value.
  ASSERT_TRUE(p->SetBytes(L"b", data, 0));
  p->GetBytes(L"b", &bytes);
  EXPECT_TRUE(bytes.GetValue().empty());
}

TEST(PropertyContainer, KeysWalkInUtf16CodeUnitOrder) {
  auto p = NewContainer();
  // U+10000 is D800 DC00 in UTF-16 and so sorts before U+E000.
  for (const wchar_t* key : {L"b", L"\uE000", L"\U00010000", L"B", L"a", L"ab"}) p->SetBoolean(key, true);
  std::vector<std::wstring> keys;
  for (ULONG i = 0; i < p->GetCount(); ++i) keys.push_back(KeyAt(p, i));
  // Traced by code unit: B (0x42) < a (0x61) < ab < b < D800 DC00 < E000.
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"B", L"a", L"ab", L"b", L"\U00010000", L"\uE000"}));
  // Index 6 is one past the six keys, so it yields empty text.
  EXPECT_EQ(KeyAt(p, 6), L"");
}

TEST(PropertyContainer, ValuesAsText) {
  auto p = NewContainer();
  const SDimension dim{640, 480};
  const LONGLONG i64 = -9000000000LL;
  const FILETIME beyondRange{0, 0x80000000u};
  const BYTE byte = 1;
  p->SetString(L"1", L"text");
  p->SetLong(L"2", -42);
  p->SetDimension(L"3", &dim);
  p->SetBoolean(L"4", true);
  p->SetBoolean(L"5", false);
  p->SetDouble(L"6", 1234567.0);
  p->SetDouble(L"7", 0.1);
  p->SetInt64(L"8", &i64);
  p->SetDateTime(L"9", &beyondRange);
  p->SetBytes(L"A", &byte, 1);
  // Keys "1".."9" and "A" sort in that order, so entry i matches expected[i]. Doubles keep six
  // significant digits: 1234567 becomes 1.23457e+06. The date and the bytes both render as empty
  // text.
  const std::vector<std::wstring> expected = {L"text",   L"-42",  L"640 x 480", L"TRUE",
                                              L"FALSE",  L"1.23457e+06", L"0.1", L"-9000000000",
                                              L"",       L""};
  ASSERT_EQ(p->GetCount(), expected.size());
  for (ULONG i = 0; i < expected.size(); ++i) EXPECT_EQ(TextAt(p, i), expected[i]) << "entry " << i;
}

TEST(PropertyContainer, DateTimeAsTextUsesTheUsersDateAndTimeFormats) {
  // Fixes the locale so the user's date and time formats are the plain C ones.
  setenv("LC_ALL", "C", 1);
  auto p = NewContainer();
  // 2020-01-02 03:04:05 UTC.
  const ULONGLONG ticks = (1577934245ULL + 11644473600ULL) * 10000000ULL;
  // The 64-bit tick count is split into low and high DWORDs.
  const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  p->SetDateTime(L"d", &ft);
  EXPECT_EQ(TextAt(p, 0), L"01/02/20 03:04:05");
  const FILETIME epoch{0, 0};
  p->SetDateTime(L"d", &epoch);
  // A zero FILETIME is the start of 1601, shown with a two-digit year.
  EXPECT_EQ(TextAt(p, 0), L"01/01/01 00:00:00");
}

TEST(PropertyContainer, AccessIsTrackedOnlyWhileSwitchedOn) {
  auto p = NewContainer();
  const wchar_t* title = L"VUDA.MetaData.Title";
  p->SetString(title, L"t");
  StringOf(p, title);
  // The read above happened while tracking was off, so it left no mark.
  EXPECT_EQ(StateOf(p, title), KeyAccessStateNotAccessed);
  EXPECT_TRUE(p->SetAccessTracking(true));
  StringOf(p, title);
  EXPECT_EQ(StateOf(p, title), KeyAccessStateAccessed);
  p->ResetAccessed();
  EXPECT_EQ(StateOf(p, title), KeyAccessStateNotAccessed);
  // Setting while tracking marks the value; so does reading it as text.
  p->SetString(L"VUDA.MetaData.Album", L"a");
  EXPECT_EQ(StateOf(p, L"VUDA.MetaData.Album"), KeyAccessStateAccessed);
  p->ResetAccessed();
  // Index 1, because Album sorts before Title.
  TextAt(p, 1);  // "VUDA.MetaData.Title" sorts after "…Album"
  EXPECT_EQ(StateOf(p, title), KeyAccessStateAccessed);
  EXPECT_EQ(p->GetKeyAccessState(title, nullptr), E_POINTER);
}

TEST(PropertyContainer, KeyAccessStateMatchesPrefixEntries) {
  auto p = NewContainer();
  const wchar_t* image = L"VUDA.MetaData.CoverArtFrontImage.0";
  // A key from the table counts as known even when absent: NotAccessed, not UnknownKey.
  EXPECT_EQ(StateOf(p, image), KeyAccessStateNotAccessed);  // absent, but known
  EXPECT_EQ(StateOf(p, L"VUDA.MetaData.WMCollectionID"), KeyAccessStateUnknownKey);
  // Title is an exact table entry, so the longer Titles does not match it.
  EXPECT_EQ(StateOf(p, L"VUDA.MetaData.Titles"), KeyAccessStateUnknownKey);  // exact entries are exact
  const BYTE data = 1;
  p->SetBytes(image, &data, 1);
  p->SetAccessTracking(true);
  // The value was set before tracking was switched on, so it is not marked.
  EXPECT_EQ(StateOf(p, image), KeyAccessStateNotAccessed);
  CBinaryReceiver bytes;
  p->GetBytes(image, &bytes);
  EXPECT_EQ(StateOf(p, image), KeyAccessStateAccessed);
}

TEST(PropertyContainer, ReportsListPresentKnownKeysInTableOrderAndNeverPrefixes) {
  auto p = NewContainer();
  CRecordingReceiver none;
  p->ReportAccessedKeys(&none);
  p->ReportUnaccessedKeys(&none);
  // With no keys present, neither report calls its receiver at all.
  EXPECT_EQ(none.calls, 0);

  const BYTE data = 1;
  p->SetString(L"VUDA.MetaData.Title", L"t");
  p->SetString(L"VUDA.MetaData.Creator", L"c");
  p->SetString(L"VUDA.UserData.Rating", L"5");
  p->SetString(L"Unknown.Key", L"u");
  p->SetBytes(L"VUDA.MetaData.CoverArtFrontImage.0", &data, 1);
  p->SetAccessTracking(true);
  StringOf(p, L"VUDA.MetaData.Title");
  StringOf(p, L"Unknown.Key");
  CBinaryReceiver bytes;
  p->GetBytes(L"VUDA.MetaData.CoverArtFrontImage.0", &bytes);

  CRecordingReceiver accessed, unaccessed;
  p->ReportAccessedKeys(&accessed);
  p->ReportUnaccessedKeys(&unaccessed);
  // Unknown.Key was read but is not in the table, and the prefix-matched image was read but never
  // appears in any report.
  EXPECT_EQ(accessed.keys, (std::vector<std::wstring>{L"VUDA.MetaData.Title"}));
  EXPECT_EQ(unaccessed.keys, (std::vector<std::wstring>{L"VUDA.MetaData.Creator", L"VUDA.UserData.Rating"}));
}

TEST(PropertyContainer, ReferenceCountStartsAtZeroAndLastReleaseDestroys) {
  auto* p = new CPropertyContainerImpl();
  // A new object starts at count zero; AddRef reports S_OK rather than the count.
  EXPECT_EQ(p->AddRef(), S_OK);
  EXPECT_EQ(p->AddRef(), S_OK);
  EXPECT_EQ(p->Release(), S_OK);
  // One reference is still held, so the object is alive and usable.
  p->SetString(L"still", L"alive");
  EXPECT_EQ(p->Release(), S_OK);  // destroyed here; the leak checker sees any miss
}

TEST(PropertyContainer, ReferenceCountRefusesToReachTheLargestLong) {
  // 2147483645 is two below the largest LONG: the first add reaches 2147483646. The second would
  // reach the maximum, so it is refused and the value is left unchanged.
  std::atomic<LONG> lRef{2147483645};
  EXPECT_EQ(RoRezuVezo::AddContainerRef(lRef), S_OK);
  EXPECT_EQ(RoRezuVezo::AddContainerRef(lRef), E_FAIL);
  EXPECT_EQ(lRef.load(), 2147483646);
}

TEST(PropertyContainer, ClearRemovesEveryEntry) {
  auto p = NewContainer();
  p->SetLong(L"a", 1);
  p->SetLong(L"b", 2);
  // Clear returns S_OK and leaves no key, not even a typed default.
  EXPECT_EQ(p->Clear(), S_OK);
  EXPECT_EQ(p->GetCount(), 0u);
  EXPECT_FALSE(p->HasProperty(L"a"));
}
