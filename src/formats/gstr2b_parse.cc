// The parse of a GSTR-2B download: RapidJSON's SAX reader, as the library ships it, drives
// the walk (gstr2b_walk.h) over the text through its own string stream; the text is followed
// by NUL bytes, where that stream ends (kTextPadding of them: InputFile gives them; a text of the
// caller's is copied into a PaddedText). The stream's SSE2 paths are not used: they read past
// the padding (see the CMakeLists).
// Nearly every download is well-formed JSON in well-formed UTF-8, and the quick parse reads it
// once: RapidJSON checks the JSON, the walk checks only the strings that are not ASCII. Anything
// that does not go through that cleanly is read again with RapidJSON checking every string itself,
// and what the user is told comes from that second read alone, in its order: a syntax error or
// ill-formed UTF-8 as a line and byte column, every ill-formed sequence of the file (check_utf8)
// beside the first, and a file cut short said as such rather than in RapidJSON's words. No
// specialisation of RapidJSON's internals is made; numbers reach the walk as their text
// (kParseNumbersAsStringsFlag), to be read as amounts are read everywhere (parse_plain_decimal,
// from_chars).
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <type_traits>
#include <utility>

#include "formats/files.h"
#include "formats/gstr2b_json.h"
#include "formats/gstr2b_walk.h"
#include "formats/values.h"

namespace taxmirlon::formats {
namespace gstr2b_detail {

std::size_t body_start(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

std::optional<Gstr2bStatement> read_text(std::string_view text, std::string_view file,
                                         const InputFile* input, Problems& problems,
                                         Utf8Check check) {
  const std::uint64_t problems_before = problems.count();
  const std::size_t start = body_start(text);
  const std::string_view body = text.substr(start);
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    problems.add(file, 0, "the file is empty");
    return std::nullopt;
  }

  // Parses the body with the parse flags `flags` stands for into `statement`; returns RapidJSON's
  // result and where the text ended for it.
  const auto parse = [&](auto flags, Gstr2bStatement& statement, Problems& found) {
    statement.file = file;
    Stream stream(body.data());
    Gstr2bHandler handler(file, stream, body.size(), input, start, statement, found);
    if (decltype(flags)::value == kQuickParse) handler.check_strings();
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<decltype(flags)::value>(stream, handler);
    return std::pair{result, stream.Tell()};
  };

  if (check == Utf8Check::Quick) {
    // Nearly every download is well-formed JSON in well-formed UTF-8, which the quick parse
    // reads. Anything else is read again with RapidJSON's own checks, whose problems, in
    // their order, are what the user is told.
    Problems found;
    Gstr2bStatement statement;
    const auto [result, end] =
        parse(std::integral_constant<unsigned, kQuickParse>{}, statement, found);
    if (!result.IsError() && end == body.size()) {
      if (found.empty()) return statement;
      problems.append(std::move(found));
      return std::nullopt;
    }
  }

  Gstr2bStatement statement;
  const auto [result, end] =
      parse(std::integral_constant<unsigned, kCheckedParse>{}, statement, problems);
  if (result.IsError()) {
    const std::size_t offset = start + result.Offset();
    if (result.Code() == rapidjson::kParseErrorTermination) {
      // The handler stopped the parse and said why.
    } else if (result.Code() == rapidjson::kParseErrorStringInvalidEncoding) {
      // Every ill-formed sequence of the file, not just the first.
      if (check_utf8(text, file, problems)) {
        report_json_syntax_error(text, offset, rapidjson::GetParseError_En(result.Code()), file,
                                 problems);
      }
    } else {
      // RapidJSON calls a file cut short "Invalid value." or worse; say what happened.
      const std::string_view message = result.Offset() == body.size()
                                           ? "the file ends before the JSON does (cut short?)"
                                           : rapidjson::GetParseError_En(result.Code());
      report_json_syntax_error(text, offset, message, file, problems);
      check_utf8(text, file, problems);
    }
  } else if (end != body.size()) {
    // The stream ends at a NUL byte, which RapidJSON cannot tell from the end of the text.
    report_json_syntax_error(
        text, start + end,
        rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular), file, problems);
  }
  if (problems.count() != problems_before) return std::nullopt;
  return statement;
}

}  // namespace gstr2b_detail

using gstr2b_detail::read_text;
using gstr2b_detail::Utf8Check;

std::string_view statement_name(StatementKind kind) {
  switch (kind) {
    case StatementKind::Gstr2a:
      return "GSTR-2A";
    case StatementKind::Gstr2b:
      break;
  }
  return "GSTR-2B";
}

std::string_view section_key(Gstr2bSection section) {
  return gstr2b_detail::kSections[static_cast<std::size_t>(section)].key;
}

std::string_view head_key(Gstr2bHead head) {
  return gstr2b_detail::kHeadKeys[static_cast<std::size_t>(head)];
}

std::optional<Gstr2bStatement> read_gstr2b(std::string_view text, std::string_view file,
                                           Problems& problems) {
  const PaddedText padded(text);
  return read_text(padded.text(), file, nullptr, problems);
}

namespace detail {

std::optional<Gstr2bStatement> read_gstr2b_checked(std::string_view text, std::string_view file,
                                                   Problems& problems) {
  const PaddedText padded(text);
  return read_text(padded.text(), file, nullptr, problems, Utf8Check::RapidJson);
}

}  // namespace detail

std::optional<Gstr2bStatement> read_gstr2b(const InputFile& input, Problems& problems) {
  return read_text(input.text(), input.path(), &input, problems);
}
}  // namespace taxmirlon::formats
