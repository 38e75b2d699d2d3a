/*
 * Tests the logger's text descriptions of HRESULTs, DirectShow event codes and GUIDs, and the
 * component's own COM error texts. GetSystemMessageText gives a standard message, the C library's
 * text for Win32 codes without one of their own, or the hex code followed by "<no error message>".
 * The Describe functions add a known name in parentheses, and the fake logger records each lookup
 * that finds no name. GUIDLess orders GUIDs by their bytes in memory.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "FakeLogger.h"
#include "logger/KVComErrorDescription.h"
#include "logger/KVDescriptions.h"
#include "platform/com/WinError.h"

namespace {

using namespace KVRuntimeLogger;

TEST(SystemMessageText, StandardTextsErrnoTextsAndUnknownCodes) {
  struct {
    HRESULT hr;
    const wchar_t* text;
  } cases[] = {
      {E_FAIL, L"Unspecified error"},
      {E_POINTER, L"Invalid pointer"},
      {E_UNEXPECTED, L"Catastrophic failure"},
      {E_INVALIDARG, L"The parameter is incorrect."},
      {REGDB_E_CLASSNOTREG, L"Class not registered"},
      {STG_E_FILENOTFOUND, L"%1 could not be found."},
      {RPC_E_CHANGED_MODE, L"Cannot change thread mode after it is set."},
      {RPC_E_DISCONNECTED, L"The object invoked has disconnected from its clients."},
      {static_cast<HRESULT>(0x8876017Cu), L"8876017C <no error message>"},
      {KV_E_TIMEOUT, L"80040004 <no error message>"},
      {static_cast<HRESULT>(0x80070FFFu), L"80070FFF <no error message>"},
  };
  // On failure the code is printed in hex.
  for (const auto& c : cases) EXPECT_EQ(GetSystemMessageText(c.hr), c.text) << std::hex << c.hr;
  // Win32 codes without a text of their own read as the C library's.
  EXPECT_EQ(GetSystemMessageText(HRESULT_FROM_WIN32(2)), L"No such file or directory");
  EXPECT_EQ(GetSystemMessageText(HRESULT_FROM_WIN32(112)), L"No space left on device");
}

TEST(Descriptions, KnownKeysGetTheirNames) {
  // The format is the message text, then the symbolic name with its meaning in parentheses.
  EXPECT_EQ(DescribeHresult(E_FAIL), L"Unspecified error (E_FAIL (Generic error))");
  EXPECT_EQ(DescribeHresult(E_OUTOFMEMORY),
            L"Not enough memory resources are available to complete this operation. (E_OUTOFMEMORY (Out of memory))");
  EXPECT_EQ(DescribeHresult(static_cast<HRESULT>(0x8876017Cu)),
            L"8876017C <no error message> (D3DERR_OUTOFVIDEOMEMORY (Out of video memory))");
  // Events are shown as eight-digit hex, then decimal, then the name when one is known: 0x810A is
  // 33034.
  EXPECT_EQ(DescribeDirectShowEvent(1), L"0x00000001 / 1 (EC_COMPLETE)");
  EXPECT_EQ(DescribeDirectShowEvent(0x810A), L"0x0000810A / 33034 (EC_FILE_SCRAMBLED)");
}

TEST(Descriptions, MissingKeysAreLoggedOncePerLookup) {
  CRegisteredFakeLogger fake;
  const GUID guid{0x12345678, 0x9abc, 0xdef0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
  RunOnNewThread([&] {
    EXPECT_EQ(DescribeDirectShowEvent(4), L"0x00000004 / 4");
    EXPECT_EQ(DescribeHresult(KV_E_TIMEOUT), L"80040004 <no error message>");
    EXPECT_EQ(DescribeGuid(guid), L"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
    EXPECT_EQ(DescribeDirectShowEvent(1), L"0x00000001 / 1 (EC_COMPLETE)");
  });
  const auto records = fake->Records(SFakeRecord::kLog);
  // Exactly two records: event 4 and KV_E_TIMEOUT have no names; the GUID lookup logs nothing, and
  // event 1 has a name.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].strText, L"Missing Description for DirectShowEventCode: 0x00000004 / 4");
  EXPECT_EQ(records[0].lSeverity, 1);
  EXPECT_EQ(records[0].strCategory, L"LOGGER_DESCRIPTIONS");
  EXPECT_EQ(records[0].strFile, L"KVRuntimeLoggerAPI.cpp");
  // The function name is the full template signature of the lookup object.
  EXPECT_EQ(records[0].strFunction, L"CDescriptions<long,struct std::less<long> >::operator ()");
  EXPECT_EQ(records[1].strText, L"Missing Description for HRESULT: 80040004 <no error message>");
}

TEST(Descriptions, GuidsOrderByTheirBytes) {
  // Data1 is little-endian in memory: its low byte decides first.
  const GUID a{0x00000100, 0, 0, {}};
  const GUID b{0x00000001, 0, 0, {}};
  // In memory a starts with byte 0x00 and b with 0x01, so a sorts first even though its Data1
  // value is larger.
  EXPECT_TRUE(GUIDLess()(a, b));
  EXPECT_FALSE(GUIDLess()(b, a));
  // A GUID is never less than itself, as a strict ordering requires.
  EXPECT_FALSE(GUIDLess()(a, a));
}

TEST(ComErrorDescriptions, TheComponentsOwnCodes) {
  const CDefaultComErrorDescriptionContainer descriptions;
  struct {
    HRESULT hr;
    const wchar_t* text;
  } cases[] = {
      {KV_E_ELEMENT_NOT_FOUND, L"KV: Element was not found."},
      {KV_E_ELEMENT_EXISTS, L"KV: Specified element does already exist."},
      {KV_E_CANNOT_SEEK, L"KV: Cannot seek in stream!"},
      {KV_E_TIMEOUT, L"KV: Operation timed out."},
      {KV_E_CONTAINER_EMPTY, L"KV: Container is empty, so no item can be fetched."},
      {KV_E_OUT_OF_RANGE, L"KV: The value is out of range."},
      {KV_E_CATASTROPHIC, L"KV: Catastraphic Failure - you better reboot your computer ;)"},
      {E_FAIL, L""},
  };
  // E_FAIL is not one of the component's own codes and gets an empty string.
  for (const auto& c : cases) EXPECT_EQ(descriptions.GetDescription(c.hr), c.text) << std::hex << c.hr;
  // Pins the numeric value of KV_E_CATASTROPHIC as a DWORD.
  EXPECT_EQ(static_cast<DWORD>(KV_E_CATASTROPHIC), 0x8004FFFFu);
}

}  // namespace
