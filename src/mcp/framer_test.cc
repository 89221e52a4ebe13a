#include "mcp/framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taxmirlon::mcp {
namespace {

struct Framed {
  std::vector<std::string> lines;  // "<too long>" for a refused line
  bool in_message = false;
};

// Feeds `input` in chunks of `chunk` bytes to a framer that takes lines of up to `max` bytes.
Framed frame(const std::string& input, std::size_t chunk, std::size_t max) {
  Framer framer(max);
  Framed framed;
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    framer.feed(
        std::string_view(input).substr(at, chunk),
        [&](std::string_view line) { framed.lines.emplace_back(line); },
        [&] { framed.lines.emplace_back("<too long>"); });
  }
  framed.in_message = framer.in_message();
  return framed;
}

TEST(FramerTest, SplitsLinesWhateverTheChunks) {
  const std::string input = "{\"a\":1}\r\n\n{\"b\":2}\nabcdefghij\nxyz\n{\"c\"";
  const std::vector<std::string> expected = {"{\"a\":1}", "{\"b\":2}", "<too long>", "xyz"};
  for (const std::size_t chunk : {1u, 2u, 3u, 7u, 100u}) {
    SCOPED_TRACE(chunk);
    const Framed framed = frame(input, chunk, 8);
    EXPECT_EQ(framed.lines, expected);
    EXPECT_TRUE(framed.in_message) << "the last message has no line feed";
  }
}

TEST(FramerTest, ALineOfExactlyTheBoundIsTaken) {
  EXPECT_EQ(frame("12345678\n", 3, 8).lines, std::vector<std::string>{"12345678"});
  EXPECT_EQ(frame("123456789\n", 3, 8).lines, std::vector<std::string>{"<too long>"});
  EXPECT_FALSE(frame("123456789\n", 3, 8).in_message);
  EXPECT_TRUE(frame("123456789", 3, 8).in_message) << "ended inside a refused line";
}

}  // namespace
}  // namespace taxmirlon::mcp
