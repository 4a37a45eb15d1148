#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvaro {
namespace {

// How the C runtime splits a command line into words (past the program's
// name): white space between words; within a word, 2n backslashes before a
// quote give n and the quote opens or closes, 2n+1 give n and a quote; other
// backslashes stand as they are.
std::vector<std::wstring> splitAsTheRuntimeDoes(std::wstring_view line) {
  std::vector<std::wstring> words;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i == line.size()) return words;
    std::wstring word;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == L'\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == L'"') {
        word.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          word.push_back(L'"');
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        word.append(backslashes, L'\\');
        if (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) word.push_back(line[i++]);
      }
    }
    words.push_back(word);
  }
}

TEST(CommandLineWord, QuotesSoThatTheRuntimeSplitsTheWordBack) {
  struct Case {
    const char* name;
    std::wstring word;
    std::wstring quoted;
  } cases[] = {
      {"plain", L"import", L"\"import\""},
      {"empty", L"", L"\"\""},
      {"spaces", L"C:\\My Videos\\clip one.mp4", L"\"C:\\My Videos\\clip one.mp4\""},
      {"a tab", L"a\tb", L"\"a\tb\""},
      {"a quote", L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {"backslashes before a quote", L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
      {"a trailing backslash", L"C:\\out\\", L"\"C:\\out\\\\\""},
      {"trailing backslashes", L"C:\\out\\\\", L"\"C:\\out\\\\\\\\\""},
      {"a lone backslash", L"\\", L"\"\\\\\""},
      {"a leading dash", L"-take2.mp4", L"\"-take2.mp4\""},
      {"beyond ASCII", L"caf\u00e9 \u65e5", L"\"caf\u00e9 \u65e5\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commandLineWord(c.word), c.quoted);
    EXPECT_EQ(splitAsTheRuntimeDoes(commandLineWord(c.word)), std::vector<std::wstring>{c.word});
  }
}

TEST(CommandLineWord, ALineOfWordsSplitsIntoTheSameWords) {
  const std::vector<std::wstring> words = {L"import", L"", L"a b\\", L"\"", L"\\\\server\\share\\x.p2v", L"--"};
  std::wstring line;
  for (const std::wstring& word : words) line += (line.empty() ? L"" : L" ") + commandLineWord(word);
  EXPECT_EQ(splitAsTheRuntimeDoes(line), words);
}

}  // namespace
}  // namespace kelvaro
