/*
 * Drives the registrar against a throwaway registry file. Each fixture test gets a fresh temporary
 * folder, a CRegObject writing registry.reg inside it, and two replacements. The test then
 * registers or unregisters scripts and reads the file back through CRegDocument. Seed plants prior
 * content in .reg text, so tests can check what registration keeps, replaces or removes. The
 * parser tests at the end call CRegParser::Parse directly and inspect the tree of roots, keys and
 * values it yields, without any file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/com/registrar/RegObject.h"
#include "platform/com/registrar/RegParser.h"
#include "platform/registry/Registry.h"

namespace fs = std::filesystem;

namespace {

// Exercises every rule the tests rely on: NoRemove parents that unregistration must keep, a
// ForceRemove class key, %APPID% and %MODULE% replacements, nested keys, named values, and a d
// value written in hex (0x2A, read back as 42).
constexpr const wchar_t* kClassScript = LR"(HKCR
{
	NoRemove CLSID
	{
		ForceRemove {11111111-2222-3333-4444-555555555555} = s 'Test Class'
		{
			val AppID = s '%APPID%'
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Free'
			}
		}
	}
	NoRemove AppID
	{
		'%APPID%' = s 'Test'
		'Test.DLL'
		{
			val AppID = s '%APPID%'
			val Flags = d '0x2A'
		}
	}
})";

// The key as the registry file names it, with the full hive name in place of HKCR.
constexpr const wchar_t* kClassKey = L"HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}";

class Registrar : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's path.
    char pattern[] = "/tmp/kv-registrar-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    // File() only names the path; the parse-failure test relies on nothing existing there until a
    // registration writes it.
    m_registrar = CRegObject(File());
    m_registrar.AddReplacement(L"APPID", L"{AAAAAAAA-0000-0000-0000-000000000001}");
    // The name MODULE fills %MODULE% in the script, since replacement names match without regard
    // to case. Quote doubles the apostrophe so the path survives inside the script's single-quoted
    // string.
    m_registrar.AddReplacement(L"Module", CRegObject::Quote(L"/opt/o'brien/libtest.so"));
  }
  void TearDown() override { fs::remove_all(m_folder); }

  // Reloads the file on every call, so each read reflects the last register or unregister.
  CRegDocument Document() const {
    CRegDocument doc;
    EXPECT_EQ(File().Load(&doc), ERROR_SUCCESS);
    return doc;
  }
  CRegistryFile File() const { return CRegistryFile(m_folder / "registry.reg"); }
  std::wstring Text(std::wstring_view key, std::wstring_view name) const {
    const CRegDocument doc = Document();
    const RegValue* pValue = doc.FindValue(key, name);
    return pValue ? pValue->text : L"<none>";
  }
  // Overwrites the registry file with raw .reg text, planting keys the script never wrote.
  void Seed(const std::string& text) const { std::ofstream(File().Path()) << text; }

  fs::path m_folder;
  // Only gives the fixture something to construct; SetUp replaces it before any test body runs.
  CRegObject m_registrar{CRegistryFile("/nonexistent/registry.reg")};
};

TEST_F(Registrar, RegistersKeysValuesAndReplacements) {
  ASSERT_EQ(m_registrar.StringRegister(kClassScript), S_OK);
  EXPECT_EQ(Text(kClassKey, L""), L"Test Class");
  EXPECT_EQ(Text(kClassKey, L"AppID"), L"{AAAAAAAA-0000-0000-0000-000000000001}");
  const std::wstring server = std::wstring(kClassKey) + L"\\InprocServer32";
  EXPECT_EQ(Text(server, L""), L"/opt/o'brien/libtest.so");  // the doubled quote reads as one
  EXPECT_EQ(Text(server, L"ThreadingModel"), L"Free");
  EXPECT_EQ(Text(L"HKEY_CLASSES_ROOT\\AppID\\{AAAAAAAA-0000-0000-0000-000000000001}", L""), L"Test");
  const CRegDocument doc = Document();
  const RegValue* pFlags = doc.FindValue(L"HKEY_CLASSES_ROOT\\AppID\\Test.DLL", L"Flags");
  ASSERT_NE(pFlags, nullptr);
  EXPECT_EQ(pFlags->type, REG_DWORD);
  EXPECT_EQ(pFlags->number, 42u);
}

TEST_F(Registrar, ForceRemoveReplacesTheWholeKeyAndOthersStay) {
  Seed("Windows Registry Editor Version 5.00\n\n"
       "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale]\n@=\"old\"\n\n"
       "[HKEY_CLASSES_ROOT\\CLSID\\{99999999-2222-3333-4444-555555555555}]\n@=\"Other\"\n\n");
  // ForceRemove deletes the class key with all its subkeys before rewriting it, so the seeded
  // Stale subkey goes while the sibling CLSID stays.
  ASSERT_EQ(m_registrar.StringRegister(kClassScript), S_OK);
  const CRegDocument doc = Document();
  EXPECT_FALSE(doc.KeyExists(std::wstring(kClassKey) + L"\\Stale"));
  EXPECT_TRUE(doc.KeyExists(L"HKEY_CLASSES_ROOT\\CLSID\\{99999999-2222-3333-4444-555555555555}"));
}

TEST_F(Registrar, UnregisterRemovesWhatItWroteAndKeepsNoRemoveKeys) {
  Seed("Windows Registry Editor Version 5.00\n\n"
       "[HKEY_CLASSES_ROOT\\CLSID\\{99999999-2222-3333-4444-555555555555}]\n@=\"Other\"\n\n");
  ASSERT_EQ(m_registrar.StringRegister(kClassScript), S_OK);
  ASSERT_EQ(m_registrar.StringUnregister(kClassScript), S_OK);
  const CRegDocument doc = Document();
  // The class key and both AppID entries are removed, while the NoRemove parents survive, as the
  // seeded sibling CLSID shows.
  EXPECT_FALSE(doc.KeyExists(kClassKey));
  EXPECT_FALSE(doc.KeyExists(L"HKEY_CLASSES_ROOT\\AppID\\Test.DLL"));
  EXPECT_FALSE(doc.KeyExists(L"HKEY_CLASSES_ROOT\\AppID\\{AAAAAAAA-0000-0000-0000-000000000001}"));
  EXPECT_TRUE(doc.KeyExists(L"HKEY_CLASSES_ROOT\\CLSID\\{99999999-2222-3333-4444-555555555555}"));
  // Unregistering what is not there changes nothing and succeeds.
  EXPECT_EQ(m_registrar.StringUnregister(kClassScript), S_OK);
}

TEST_F(Registrar, AKeyWithSubkeysOfOthersOutlivesUnregistration) {
  const wchar_t* script = L"HKCU { Software { Tarn = s 'ours' { val Mine = s 'x' } } }";
  ASSERT_EQ(m_registrar.StringRegister(script), S_OK);
  // Seeded after registration, so Tarn now also holds a value and a subkey the script never wrote.
  Seed("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tarn]\n\"Mine\"=\"x\"\n\"Theirs\"=\"y\"\n\n"
       "[HKEY_CURRENT_USER\\Software\\Tarn\\Other]\n\n");
  // Only the Mine value is removed; Tarn survives because it still has Theirs and Other.
  ASSERT_EQ(m_registrar.StringUnregister(script), S_OK);
  const CRegDocument doc = Document();
  EXPECT_TRUE(doc.KeyExists(L"HKEY_CURRENT_USER\\Software\\Tarn\\Other"));
  EXPECT_EQ(doc.FindValue(L"HKEY_CURRENT_USER\\Software\\Tarn", L"Mine"), nullptr);
  EXPECT_NE(doc.FindValue(L"HKEY_CURRENT_USER\\Software\\Tarn", L"Theirs"), nullptr);
}

TEST_F(Registrar, DeleteKeysAreOnlyDeleted) {
  Seed("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Old\\Deep]\n@=\"x\"\n\n");
  // Delete removes Old together with its Deep subkey during registration and writes nothing in its
  // place.
  ASSERT_EQ(m_registrar.StringRegister(L"HKCU { NoRemove Software { Delete Old } }"), S_OK);
  EXPECT_FALSE(Document().KeyExists(L"HKEY_CURRENT_USER\\Software\\Old"));
}

// Scripts that do not parse change nothing.
TEST_F(Registrar, RefusesScriptsThatDoNotParse) {
  // The file never existed, so its absence after each refused script shows that nothing was
  // written.
  const wchar_t* cases[] = {
      L"HKXX { A }",                        // no such hive
      L"HKCR { A",                          // unclosed brace
      L"HKCR { A = s 'unterminated }",      // unterminated quote
      L"HKCR { A = x 'kind' }",             // unknown value type
      L"HKCR { A = d '12z' }",              // not a number
      L"HKCR { A = d '0x100000000' }",      // too large for a DWORD
      L"HKCR { A = s '%UNKNOWN%' }",        // a replacement nobody gave
      L"HKCR { A\\B }",                     // a path where a name belongs
      L"HKCR { val A = s 'x' }",            // a value outside any key
      L"HKCR { A { val = s 'x' } }",        // a value without a name
  };
  for (const wchar_t* script : cases) {
    SCOPED_TRACE(testing::Message() << script);
    EXPECT_EQ(m_registrar.StringRegister(script), DISP_E_EXCEPTION);
    EXPECT_FALSE(fs::exists(File().Path()));
  }
}

TEST(RegParser, ReplacementsIgnoreCaseAndPercentPercentIsOnePercent) {
  std::vector<SRegScriptRoot> roots;
  // %module% matches the replacement named MODULE regardless of case, and %% in a key name yields
  // one literal percent sign.
  ASSERT_EQ(CRegParser::Parse(L"HKLM { 'K%%' = s '%module%' }", {{L"MODULE", L"/x"}}, &roots), S_OK);
  ASSERT_EQ(roots.size(), 1u);
  // The HKLM abbreviation comes back as the full hive name.
  EXPECT_EQ(roots[0].hive, L"HKEY_LOCAL_MACHINE");
  ASSERT_EQ(roots[0].keys.size(), 1u);
  EXPECT_EQ(roots[0].keys[0].name, L"K%");
  EXPECT_EQ(roots[0].keys[0].defaultValue->text, L"/x");
}

TEST(RegParser, QuotedBracesAndKeywordsAreNames) {
  std::vector<SRegScriptRoot> roots;
  // Quoting turns NoRemove into a plain key name, so the rule stays Normal, and it makes the
  // braces ordinary characters.
  ASSERT_EQ(CRegParser::Parse(L"HKCR { 'NoRemove' { val '{' = s '}' } }", {}, &roots), S_OK);
  const SRegScriptKey& key = roots.at(0).keys.at(0);
  EXPECT_EQ(key.name, L"NoRemove");
  EXPECT_EQ(key.rule, RegKeyRule::Normal);
  EXPECT_EQ(key.values.at(0).name, L"{");
  EXPECT_EQ(key.values.at(0).value.text, L"}");
}

}  // namespace
