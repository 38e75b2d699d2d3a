// GLib's errors as HRESULTs: each domain the shell layer meets, from errors
// GLib itself reports where a call can produce them.
#include "platform/shell/glib/GLibHolders.h"

#include <gtest/gtest.h>

#include "platform/com/WinError.h"

using namespace KVGLib;

namespace {

// The GError is made by GLib itself and owned by ErrorPtr. Only its domain and code matter here;
// the message text plays no part.
HRESULT FromError(GQuark domain, gint code) {
  const ErrorPtr error(g_error_new_literal(domain, code, "message"));
  return HresultFromGError(error.get());
}

// File errors become Win32 codes, with ACCES and PERM both giving E_ACCESSDENIED and IO giving
// E_FAIL. A key file's missing group or key gives kErrorNotFound, while parse, value and encoding
// faults give invalid data. Shell and convert errors give E_INVALIDARG.
TEST(GLibHoldersTest, MapsEachDomainAndCode) {
  struct SCase {
    GQuark domain;
    gint code;
    HRESULT expected;
  } const cases[] = {
      {G_FILE_ERROR, G_FILE_ERROR_NOENT, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {G_FILE_ERROR, G_FILE_ERROR_NOTDIR, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {G_FILE_ERROR, G_FILE_ERROR_NAMETOOLONG, HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)},
      {G_FILE_ERROR, G_FILE_ERROR_ACCES, E_ACCESSDENIED},
      {G_FILE_ERROR, G_FILE_ERROR_PERM, E_ACCESSDENIED},
      {G_FILE_ERROR, G_FILE_ERROR_NOMEM, E_OUTOFMEMORY},
      {G_FILE_ERROR, G_FILE_ERROR_IO, E_FAIL},
      {G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_NOT_FOUND, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_GROUP_NOT_FOUND, HRESULT_FROM_WIN32(kErrorNotFound)},
      {G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND, HRESULT_FROM_WIN32(kErrorNotFound)},
      {G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_PARSE, HRESULT_FROM_WIN32(kErrorInvalidData)},
      {G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_INVALID_VALUE, HRESULT_FROM_WIN32(kErrorInvalidData)},
      {G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_UNKNOWN_ENCODING, HRESULT_FROM_WIN32(kErrorInvalidData)},
      {G_SHELL_ERROR, G_SHELL_ERROR_BAD_QUOTING, E_INVALIDARG},
      {G_SHELL_ERROR, G_SHELL_ERROR_EMPTY_STRING, E_INVALIDARG},
      {G_CONVERT_ERROR, G_CONVERT_ERROR_NOT_ABSOLUTE_PATH, E_INVALIDARG},
      {G_IO_CHANNEL_ERROR, G_IO_CHANNEL_ERROR_FAILED, E_FAIL},
  };
  for (const SCase& c : cases) {
    // g_quark_to_string names the domain in the failure message.
    EXPECT_EQ(FromError(c.domain, c.code), c.expected) << g_quark_to_string(c.domain) << " " << c.code;
  }
}

// A GLib call that fails without setting an error is still a failure.
TEST(GLibHoldersTest, NoErrorIsAFailureWithoutMessage) {
  // A null error gives E_FAIL, and MessageOf gives an empty string rather than null.
  EXPECT_EQ(HresultFromGError(nullptr), E_FAIL);
  EXPECT_STREQ(MessageOf(nullptr), "");
  const ErrorPtr error(g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOENT, "no such file"));
  EXPECT_STREQ(MessageOf(error.get()), "no such file");
}

// The errors GLib sets itself: a key file's missing group and key stay
// apart from one that does not parse, and from one that is not there.
TEST(GLibHoldersTest, KeyFileErrorsFromGLib) {
  const KeyFilePtr keyFile(g_key_file_new());
  // GLib requires the error slot to be null before each call, hence the resets below. Each
  // ErrorPtr then takes ownership of whatever was set.
  GError* pRaw = nullptr;
  // A line before any group header is a parse error, which maps to invalid data.
  EXPECT_FALSE(g_key_file_load_from_data(keyFile.get(), "no group line\n", -1, G_KEY_FILE_NONE, &pRaw));
  EXPECT_EQ(HresultFromGError(ErrorPtr(pRaw).get()), HRESULT_FROM_WIN32(kErrorInvalidData));

  pRaw = nullptr;
  // Group G holds key n with the value "x", which the lookups below use.
  ASSERT_TRUE(g_key_file_load_from_data(keyFile.get(), "[G]\nn=x\n", -1, G_KEY_FILE_NONE, &pRaw));
  // A missing key in an existing group and a missing group both give not found.
  for (const auto& [group, key] : {std::pair{"G", "missing"}, std::pair{"Missing", "n"}}) {
    pRaw = nullptr;
    const CharPtr value(g_key_file_get_string(keyFile.get(), group, key, &pRaw));
    EXPECT_EQ(HresultFromGError(ErrorPtr(pRaw).get()), HRESULT_FROM_WIN32(kErrorNotFound)) << group << key;
  }
  pRaw = nullptr;
  // Reading "x" as an integer is an invalid value, which maps to invalid data.
  g_key_file_get_integer(keyFile.get(), "G", "n", &pRaw);
  EXPECT_EQ(HresultFromGError(ErrorPtr(pRaw).get()), HRESULT_FROM_WIN32(kErrorInvalidData));

  pRaw = nullptr;
  // A file that is absent gives file not found, distinct from a missing group or key.
  EXPECT_FALSE(g_key_file_load_from_file(keyFile.get(), "/nonexistent-folder/x.ini", G_KEY_FILE_NONE, &pRaw));
  EXPECT_EQ(HresultFromGError(ErrorPtr(pRaw).get()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

}  // namespace
