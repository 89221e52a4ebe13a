#include "pos_invoicing_engine/books/substring_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pos_invoicing_engine::books {
namespace {

std::set<std::string> found_in(SubstringFinder& finder, std::string_view text) {
  std::vector<std::size_t> ids;
  finder.find_in(text, ids);
  std::set<std::string> words;
  for (const std::size_t id : ids) {
    EXPECT_TRUE(words.insert(std::string(finder.needle(id))).second) << "reported twice";
  }
  return words;
}

TEST(SubstringFinder, ReportsEachNeedleThatOccurs) {
  using namespace std::literals;
  struct Case {
    std::vector<std::string_view> needles;
    std::string_view text;
    std::set<std::string> expected;
  } cases[] = {
      // Needles that end inside one another, found through suffix links.
      {{"he", "she", "his", "hers"}, "ushers", {"he", "she", "hers"}},
      {{"a", "aa", "aaa"}, "aa", {"a", "aa"}},
      {{"CHQ1"}, "CLEARING CHQ1", {"CHQ1"}},
      {{"CHQ1"}, "clearing chq1", {}},  // case-sensitive
      {{"CHQ1", "CHQ12"}, "CHQ1", {"CHQ1"}},
      {{""}, "", {""}},  // the empty needle is in every text
      {{"", "X"}, "abc", {""}},
      {{"X"}, "", {}},
      {{}, "anything", {}},
      {{"abc", "abc"}, "xabcx", {"abc"}},  // duplicates count once
      {{"₹", "é"}, "Fee ₹ 10", {"₹"}},     // bytes, not characters
      {{"b\0c"sv}, "ab\0cd"sv, {"b\0c"s}},
      {{"abcd", "bc", "bcx"}, "abcx", {"bc", "bcx"}},  // falls back after a partial match
  };
  for (const Case& c : cases) {
    SubstringFinder finder(c.needles);
    EXPECT_EQ(found_in(finder, c.text), c.expected) << "text: " << c.text;
    // A second search must not be confused by what the first one marked.
    EXPECT_EQ(found_in(finder, c.text), c.expected) << "again: " << c.text;
  }
}

// Small alphabets make many needles overlap and nest, which is where the suffix links and
// the early stop of reporting can go wrong.
TEST(SubstringFinder, AgreesWithPlainSearchOnRandomTexts) {
  std::mt19937 random(20261015);
  const auto word = [&](std::size_t max_length) {
    std::uniform_int_distribution<std::size_t> length(0, max_length);
    std::uniform_int_distribution<int> letter('a', 'c');
    std::string s(length(random), 'a');
    for (char& c : s) c = static_cast<char>(letter(random));
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> needle_texts(static_cast<std::size_t>(round % 12));
    for (auto& n : needle_texts) n = word(4);
    const std::vector<std::string_view> needles(needle_texts.begin(), needle_texts.end());
    SubstringFinder finder(needles);
    for (int t = 0; t < 10; ++t) {
      const std::string text = word(12);
      std::set<std::string> expected;
      for (const auto& n : needle_texts) {
        if (text.find(n) != std::string::npos) expected.insert(n);
      }
      ASSERT_EQ(found_in(finder, text), expected) << "round " << round << " text " << text;
    }
  }
}

}  // namespace
}  // namespace pos_invoicing_engine::books
