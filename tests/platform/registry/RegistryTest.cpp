/*
 * Tests a registry that keeps its keys in a text file of the export format and is reached through
 * the usual wide registry calls. Each fixture test points KV_REGISTRY at a file in a fresh
 * temporary folder, so it starts with no file at all. The tests drive the registry calls, then
 * read the file itself to check the text that was written, or write the file first to check how it
 * is parsed, warned about on stderr and kept on rewrite. They also cover deletion, access rights,
 * concurrent writers in forked processes, file permissions and the default file location, and one
 * test drives CRegDocument's parse and serialize directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/registry/RegDocument.h"
#include "platform/registry/Registry.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is read before the change, and nullopt marks a variable that was unset, so the
  // destructor can tell unset apart from empty; a null value unsets the variable. Only the name's
  // pointer is kept, so the name must outlive the object.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Puts back the remembered value, or unsets the variable where it had none.
  ~ScopedEnv() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

class Registry : public testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX of the buffer in place. KV_REGISTRY names a file that does not
  // exist yet, which the test for a missing file relies on.
  void SetUp() override {
    char tmpl[] = "/tmp/kvregistry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    m_file = m_dir / "registry.reg";
    m_env.emplace("KV_REGISTRY", m_file.c_str());
  }
  // The environment is restored before the folder is removed, so no later code sees KV_REGISTRY
  // pointing into a deleted folder.
  void TearDown() override {
    m_env.reset();
    fs::remove_all(m_dir);
  }

  // Binary mode keeps CR LF pairs exactly as written; the temporary stream flushes and closes at
  // the end of the statement.
  void WriteFile(const std::string& text) { std::ofstream(m_file, std::ios::binary) << text; }
  std::string ReadFile() const {
    std::ifstream in(m_file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
  // void. A failed create yields an empty handle.
  static UniqueHKEY CreateKey(HKEY root, const wchar_t* path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY hKey = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, &hKey, nullptr), ERROR_SUCCESS) << path;
    return UniqueHKEY(hKey);
  }
  // The size counts the terminating NUL: "abc" gives 4 * sizeof(wchar_t), as the query test
  // checks.
  static LONG SetString(HKEY hKey, const wchar_t* name, const std::wstring& text) {
    return RegSetValueExW(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  static LONG SetDword(HKEY hKey, const wchar_t* name, DWORD value) {
    return RegSetValueExW(hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  // The first call asks only for type and size, the second fills the buffer. The size includes the
  // NUL, so a size of 4 wide characters leaves 3 after the resize. Values of any type other than
  // REG_SZ give nullopt.
  static std::optional<std::wstring> QueryString(HKEY hKey, const wchar_t* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(hKey, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
      return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegQueryValueExW(hKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    text.resize(size / sizeof(wchar_t) - 1);
    return text;
  }
  static std::optional<DWORD> QueryDword(HKEY hKey, const wchar_t* name) {
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExW(hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      return std::nullopt;
    return value;
  }
  // The result code is ignored. hKey starts out null and a failed open leaves it null, so tests
  // check the returned handle's truth instead.
  static UniqueHKEY OpenKey(HKEY root, const wchar_t* path, REGSAM sam = KEY_READ) {
    HKEY hKey = nullptr;
    RegOpenKeyExW(root, path, 0, sam, &hKey);
    return UniqueHKEY(hKey);
  }

  fs::path m_dir;
  fs::path m_file;
  // Optional so that it can be set once m_file is known and reset in TearDown ahead of the
  // folder's removal.
  std::optional<ScopedEnv> m_env;
};

// The handle is closed in the inner scope before the file is read. Values appear in the order they
// were set, and the unnamed default value is written as @.
TEST_F(Registry, WritesTheExportFormatAndReadsItBack) {
  {
    UniqueHKEY key = CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn\\KVRuntimeLogger");
    ASSERT_EQ(SetString(key.get(), L"LogFile", L"/var/log/kv.log"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.get(), L"Count", 42), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), nullptr, L"Default"), ERROR_SUCCESS);
  }
  // DWORDs are written as eight lowercase hex digits: 42 becomes 0000002a.
  EXPECT_EQ(ReadFile(),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarn\\KVRuntimeLogger]\n"
            "\"LogFile\"=\"/var/log/kv.log\"\n"
            "\"Count\"=dword:0000002a\n"
            "@=\"Default\"\n");
  // Names of keys and values compare without regard to case.
  UniqueHKEY key = OpenKey(HKEY_LOCAL_MACHINE, L"software\\TARN\\kvruntimelogger");
  ASSERT_TRUE(key);
  EXPECT_EQ(QueryString(key.get(), L"logfile"), L"/var/log/kv.log");
  EXPECT_EQ(QueryDword(key.get(), L"COUNT"), 42u);
  // An empty name reads the default value that a null name wrote.
  EXPECT_EQ(QueryString(key.get(), L""), L"Default");
}

TEST_F(Registry, QuotesBackslashesAndNonAsciiTextRoundTrip) {
  // Each text also serves as its own value name, so quotes, backslashes, brackets, "=" and "@"
  // must survive as names too. The empty text names the default value.
  const std::wstring texts[] = {
      L"say \"hi\"", L"C:\\dir\\", L"\\\\server\\share", L"\"", L"\\", L"\\\"", L"",
      L"\u00fcn\u00efc\u00f6d\u00e9 \u20ac", L"\u65e5\u672c\u8a9e", L"\U0001F600 [brackets] = @",
  };
  {
    // The quote in one key name and the "]" in the next must survive the bracketed key header.
    UniqueHKEY key = CreateKey(HKEY_CURRENT_USER, L"Software\\Tarn\\K\u00e9y \"q\"\\x]y");
    for (const std::wstring& text : texts) {
      ASSERT_EQ(SetString(key.get(), text.c_str(), text), ERROR_SUCCESS) << text.size();
    }
  }
  UniqueHKEY key = OpenKey(HKEY_CURRENT_USER, L"Software\\Tarn\\K\u00e9y \"q\"\\x]y");
  ASSERT_TRUE(key);
  for (const std::wstring& text : texts) EXPECT_EQ(QueryString(key.get(), text.c_str()), text);
  const std::string file = ReadFile();
  EXPECT_NE(file.find("\"C:\\\\dir\\\\\"=\"C:\\\\dir\\\\\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"say \\\"hi\\\"\"="), std::string::npos) << file;
  EXPECT_NE(file.find("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"), std::string::npos) << "UTF-8 text";
}

// Checks the query call's contract for sizes, short buffers and missing entries.
TEST_F(Registry, QueryReportsSizesTypesAndMissingEntries) {
  UniqueHKEY key = CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn");
  ASSERT_EQ(SetString(key.get(), L"Text", L"abc"), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key.get(), L"Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 4 * sizeof(wchar_t));
  // Two wide characters cannot hold "abc" plus its NUL.
  wchar_t small[2] = {L'x', L'x'};
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key.get(), L"Text", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  // On ERROR_MORE_DATA the size is set to the size needed, and the buffer is left untouched.
  EXPECT_EQ(size, 4 * sizeof(wchar_t));
  EXPECT_EQ(small[0], L'x') << "nothing is copied into a short buffer";
  // A data buffer with no size pointer is refused.
  EXPECT_EQ(RegQueryValueExW(key.get(), L"Text", nullptr, nullptr, reinterpret_cast<BYTE*>(small), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key.get(), L"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

  // Preset to a non-null value to prove that a failed open clears the handle.
  HKEY missing = reinterpret_cast<HKEY>(&size);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Nobody", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  // The hive root holds no values of its own here.
  EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, L"LogFile", nullptr, &type, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
}

// Opening a missing key or the hive root only reads, so the file is never created.
TEST_F(Registry, WithoutAFileNothingExistsAndReadingCreatesNothing) {
  EXPECT_FALSE(OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn\\KVRuntimeLogger"));
  UniqueHKEY root = OpenKey(HKEY_LOCAL_MACHINE, nullptr);
  EXPECT_TRUE(root) << "a hive always opens";
  EXPECT_FALSE(fs::exists(m_file));
}

TEST_F(Registry, MalformedLinesAreSkippedWithAWarningAndKeptOnRewrite) {
  // Each of these lines must reappear verbatim after a rewrite. "  03,04" continues the hex value
  // on the line above it.
  const std::string oddLines[] = {
      "; a comment",
      "this line is garbage",
      "\"Binary\"=hex:01,02,\\",
      "  03,04",
      "\"Broken\"=\"unterminated",
      "\"Bad\xff\"=\"not UTF-8\"",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Unclosed",
      "\"Lost\"=\"in an unclosed key\"",
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Removed]",
  };
  // CR LF endings throughout. dword:A is a bare hex digit, and "Lost" sits under a header with no
  // closing bracket, so it belongs to no key.
  WriteFile("Windows Registry Editor Version 5.00\r\n\r\n" + oddLines[0] +
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarn\\KVRuntimeLogger]\r\n"
            "\"LogFile\"=\"/tmp/kv.log\"\r\n" +
            oddLines[1] + "\r\n" + oddLines[2] + "\r\n" + oddLines[3] + "\r\n" + oddLines[4] + "\r\n" +
            oddLines[5] +
            "\r\n"
            "\"Count\"=dword:A\r\n\r\n" +
            oddLines[6] + "\r\n" + oddLines[7] + "\r\n\r\n" + oddLines[8] +
            "\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Tarn]\r\n"
            "\"Name\"=\"value\"\r\n");

  // Warnings about the file go to stderr, which is captured until GetCapturedStderr below.
  testing::internal::CaptureStderr();
  UniqueHKEY logger = OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn\\KVRuntimeLogger", KEY_ALL_ACCESS);
  ASSERT_TRUE(logger);
  EXPECT_EQ(QueryString(logger.get(), L"LogFile"), L"/tmp/kv.log");
  // DWORD text is hex, so A reads as 10.
  EXPECT_EQ(QueryDword(logger.get(), L"Count"), 10u);
  EXPECT_EQ(QueryString(logger.get(), L"Broken"), std::nullopt);
  // The hex value is a type that is not read, yet it raises no warning, as checked below.
  EXPECT_EQ(QueryString(logger.get(), L"Binary"), std::nullopt) << "other types are not read";
  EXPECT_FALSE(OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Unclosed"));
  UniqueHKEY user = OpenKey(HKEY_CURRENT_USER, L"Software\\Tarn");
  EXPECT_EQ(QueryString(user.get(), L"Name"), L"value");
  const std::string warnings = testing::internal::GetCapturedStderr();
  for (const char* bad : {"garbage", "unterminated", "not UTF-8", "Unclosed", "Removed"})
    EXPECT_NE(warnings.find(bad), std::string::npos) << bad << " not warned about in:\n" << warnings;
  EXPECT_EQ(warnings.find("Binary"), std::string::npos) << "another type is not a fault";

  // Writing forces a rewrite of the whole file.
  ASSERT_EQ(SetString(logger.get(), L"LogFile", L"/tmp/other.log"), ERROR_SUCCESS);
  const std::string file = ReadFile();
  // Matching line + "\n" also shows that the CR LF endings came back as LF.
  for (const std::string& line : oddLines) EXPECT_NE(file.find(line + "\n"), std::string::npos) << line;
  // A kept line is copied as written, not reformatted as dword:0000000a.
  EXPECT_NE(file.find("\"Count\"=dword:A\n"), std::string::npos) << "untouched lines stay as written";
  EXPECT_EQ(QueryString(logger.get(), L"LogFile"), L"/tmp/other.log");
  EXPECT_EQ(QueryString(user.get(), L"Name"), L"value");
}

// Files that end oddly: a kept value whose continuation runs into the end of
// the file, and lines with more than one CR before their LF. A value written
// after them is read back, and rewriting a rewritten file changes nothing.
TEST(RegDocument, OddEndingsNeitherSwallowValuesNorGrowOnRewrite) {
  // Discards every warning, so these cases print nothing.
  const auto quiet = [](std::size_t, std::string_view, std::string_view) {};
  const std::wstring key = L"HKEY_CURRENT_USER\\Software\\Tarn";
  // A continuation backslash ending the file, with and without a final newline, and lines with
  // extra CRs before their LF.
  for (const std::string text : {"[HKEY_CURRENT_USER\\Software\\Tarn]\n\"Blob\"=hex:01,\\\n",
                                 "[HKEY_CURRENT_USER\\Software\\Tarn]\n\"Blob\"=hex:01,\\",
                                 "[HKEY_CURRENT_USER\\Software\\Tarn]\r\r\n\"A\"=\"x\"\r\r\r\n"}) {
    SCOPED_TRACE(text);
    CRegDocument document = CRegDocument::Parse(text, quiet);
    document.SetValue(key, L"Added", RegValue{REG_SZ, L"kept", 0});
    const std::string written = document.Serialize();
    const CRegDocument reread = CRegDocument::Parse(written, quiet);
    const RegValue* pAdded = reread.FindValue(key, L"Added");
    ASSERT_TRUE(pAdded);
    EXPECT_EQ(pAdded->text, L"kept");
    // A second round of parse and serialize gives the same text, so the file stops changing after
    // one rewrite.
    EXPECT_EQ(reread.Serialize(), written);
  }
}

TEST_F(Registry, FileWithoutSignatureIsStillRead) {
  WriteFile("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarn]\n\"A\"=\"b\"\n");
  testing::internal::CaptureStderr();
  UniqueHKEY key = OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn");
  EXPECT_EQ(QueryString(key.get(), L"A"), L"b");
  // The missing signature line is only warned about; the values are still read.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Windows Registry Editor"), std::string::npos);
}

TEST_F(Registry, DeletesValuesAndTrees) {
  UniqueHKEY a = CreateKey(HKEY_CLASSES_ROOT, L"CLSID\\A");
  // This handle is closed at once; the key it created persists.
  CreateKey(HKEY_CLASSES_ROOT, L"CLSID\\A\\InprocServer32\\Deep");
  // "AB" starts with "A", so deleting the tree of "CLSID\A" must not treat it as a subkey.
  UniqueHKEY sibling = CreateKey(HKEY_CLASSES_ROOT, L"CLSID\\AB");
  ASSERT_EQ(SetString(a.get(), nullptr, L"A Class"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(sibling.get(), L"Keep", L"me"), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteValueW(a.get(), nullptr), ERROR_SUCCESS);
  // Deleting a value that is already gone reports ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(RegDeleteValueW(a.get(), nullptr), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID\\A"), ERROR_SUCCESS);
  EXPECT_FALSE(OpenKey(HKEY_CLASSES_ROOT, L"CLSID\\A"));
  EXPECT_FALSE(OpenKey(HKEY_CLASSES_ROOT, L"CLSID\\A\\InprocServer32"));
  EXPECT_EQ(QueryString(sibling.get(), L"Keep"), L"me") << "a key sharing the name's start stays";
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID\\A"), ERROR_FILE_NOT_FOUND);
  // The handle of a deleted key no longer writes.
  EXPECT_EQ(SetString(a.get(), L"Late", L"x"), ERROR_KEY_DELETED);

  // Without a subkey the key stays and loses its values and subkeys.
  CreateKey(HKEY_CLASSES_ROOT, L"CLSID\\AB\\Sub");
  // A null subkey clears this key's values and subkeys but keeps the key.
  EXPECT_EQ(RegDeleteTreeW(sibling.get(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(OpenKey(HKEY_CLASSES_ROOT, L"CLSID\\AB"));
  EXPECT_FALSE(OpenKey(HKEY_CLASSES_ROOT, L"CLSID\\AB\\Sub"));
  EXPECT_EQ(QueryString(sibling.get(), L"Keep"), std::nullopt);
}

TEST_F(Registry, RefusesWhatItCannotStoreAndWritesThroughReadOnlyKeys) {
  UniqueHKEY key = CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn");
  // Line breaks in a value or a name cannot be written into the line-based file, so they are
  // refused.
  EXPECT_EQ(SetString(key.get(), L"Lines", L"one\ntwo"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetString(key.get(), L"Name\r", L"x"), ERROR_INVALID_PARAMETER);
  const BYTE bytes[3] = {1, 2, 3};
  // Only REG_SZ and REG_DWORD are written; other types, and a DWORD of fewer than four bytes, are
  // refused.
  EXPECT_EQ(RegSetValueExW(key.get(), L"Bin", 0, 3 /* REG_BINARY */, bytes, 3), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExW(key.get(), L"Short", 0, REG_DWORD, bytes, 3), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyExW(key.get(), L"Bad\nKey", 0, nullptr, 0, KEY_READ, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);

  // Rights follow the handle: KEY_READ refuses writes and deletes, and KEY_SET_VALUE refuses
  // queries.
  UniqueHKEY readOnly = OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn", KEY_READ);
  EXPECT_EQ(SetString(readOnly.get(), L"X", L"y"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(readOnly.get(), nullptr), ERROR_ACCESS_DENIED);
  UniqueHKEY writeOnly = OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn", KEY_SET_VALUE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(writeOnly.get(), L"X", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, CreateReportsWhetherTheKeyIsNew) {
  DWORD disposition = 0;
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn\\New", 0, nullptr, 0, KEY_READ, nullptr, &hKey,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(hKey);
  // The parent exists through its child.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn", 0, nullptr, 0, KEY_READ, nullptr, &hKey,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(hKey);
}

// Three processes add 20 values each to the same key; all 60 must be in the file afterwards, so no
// process's rewrite may drop values another one wrote.
TEST_F(Registry, ConcurrentProcessesDoNotLoseEachOthersWrites) {
  constexpr int kProcesses = 3;
  constexpr int kValuesEach = 20;
  // Created before the fork so that the file and key exist and the children only open them.
  CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn\\Race");
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY hKey = nullptr;
      // An open that fails counts as one failure.
      int failures = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn\\Race", 0, KEY_ALL_ACCESS, &hKey) != 0;
      for (int i = 0; i < kValuesEach; ++i) {
        std::wstring name = L"p" + std::to_wstring(p) + L"v" + std::to_wstring(i);
        failures += SetString(hKey, name.c_str(), name) != ERROR_SUCCESS;
      }
      RegCloseKey(hKey);
      // _exit skips the fixture's teardown and gtest's reporting in the child, so only the parent
      // removes the folder.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  UniqueHKEY key = OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn\\Race");
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kValuesEach; ++i) {
      std::wstring name = L"p" + std::to_wstring(p) + L"v" + std::to_wstring(i);
      EXPECT_EQ(QueryString(key.get(), name.c_str()), name);
    }
  // No file with ".tmp." in its name may remain in the folder after the rewrites.
  for (const auto& entry : fs::directory_iterator(m_dir))
    EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << "left behind: " << entry.path();
}

// The mode set with chmod must survive a rewrite of the file.
TEST_F(Registry, RewriteKeepsTheFilesPermissions) {
  UniqueHKEY key = CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn");
  ASSERT_EQ(chmod(m_file.c_str(), 0640), 0);
  ASSERT_EQ(SetString(key.get(), L"A", L"b"), ERROR_SUCCESS);
  struct stat st {};
  ASSERT_EQ(stat(m_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// With KV_REGISTRY unset, the file goes under XDG_CONFIG_HOME when it is set, and otherwise under
// HOME/.config. The inner scope restores XDG_CONFIG_HOME before the second case runs.
TEST_F(Registry, DefaultFileLivesUnderTheUsersConfigFolder) {
  ScopedEnv noOverride("KV_REGISTRY", nullptr);
  {
    // setenv copies the value, so pointing at a temporary path's string is enough.
    ScopedEnv xdg("XDG_CONFIG_HOME", (m_dir / "xdg").c_str());
    CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn");
    EXPECT_TRUE(fs::exists(m_dir / "xdg" / "Tarn" / "registry.reg"));
  }
  ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", (m_dir / "home").c_str());
  CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarn");
  EXPECT_TRUE(fs::exists(m_dir / "home" / ".config" / "Tarn" / "registry.reg"));
}

}  // namespace
