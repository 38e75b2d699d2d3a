// The command line of one kvthumb command, read with CLI11: the command's
// options and the checks of their values, "--" ending the options, and
// --help and --verbose anywhere before it. Every word that is no option is
// one of the command's arguments, in the order given.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
class Error;
}  // namespace CLI

class CKVThumbParser {
 public:
  // Checks an option's value and keeps it; the error text when it is not
  // valid ("size must be ..."), else an empty string.
  using ValueTaker = std::function<std::string(const std::string&)>;

  // pszCommand: the command's name, for its help and its error lines.
  explicit CKVThumbParser(const char* pszCommand);
  ~CKVThumbParser();
  CKVThumbParser(const CKVThumbParser&) = delete;
  CKVThumbParser& operator=(const CKVThumbParser&) = delete;

  // An option without a value; names as CLI11 takes them ("-q", "--json").
  CKVThumbParser& Flag(const std::string& strName, bool& bSet);
  CKVThumbParser& Flag(const std::string& strName, std::function<void()> onSet);
  // An option with one value. Given more than once, each value is checked
  // in turn and the last one stays.
  CKVThumbParser& Value(const std::string& strName, std::string& strValue);
  CKVThumbParser& Value(const std::string& strName, ValueTaker take);
  // Two flags, both added before, that may not be given together.
  CKVThumbParser& Exclusive(const std::string& strFirst, const std::string& strSecond);

  // Reads the words after the command's name. The exit status when the
  // command ends here: 0 after printing its help, kExitUsage after printing
  // what is wrong on stderr; nothing when the command goes on.
  std::optional<int> Parse(const std::vector<std::string>& args);
  // The words that are no option, after Parse.
  const std::vector<std::string>& Arguments() const { return m_arguments; }
  // Prints "kvthumb COMMAND: TEXT" on stderr and returns kExitUsage.
  int Fail(const std::string& strText) const;

 private:
  CLI::Option* AddFlag(const std::string& strName, std::function<void()> onSet);
  // The text of a CLI11 error, as kvthumb words it.
  std::string Explain(const CLI::Error& error, const std::vector<std::string>& args) const;

  std::string m_strCommand;
  std::unique_ptr<CLI::App> m_pApp;
  CLI::Option* m_pArguments = nullptr;
  std::vector<std::string> m_arguments;
  std::string m_strExclusion;  // "-q and -v exclude each other"
};
