// Candidate readers of the GSTR-2B download, beside read_gstr2b, for choosing its JSON parser
// by measurement (gstr2b_parsers_benchmark.cc): the same statement read through simdjson's
// On-Demand API, and through RapidJSON's SAX reader as the library ships it, with nothing of
// its internals specialised.
//
// Each fills what read_gstr2b fills: every entry with every field (supplier GSTIN and trade
// name, number, date as ISO, the five amounts from the document or added up from its items,
// ITC availability, section, document type, the amended document's number), the sums of what
// was read per section, the summary's declared sums, the recipient and period, and a warning
// per unknown section. It checks what read_gstr2b checks where the check costs (types, keys
// given twice, required and blank keys, dates and amounts through parse_date, parse_amount
// and the JSON number grammar, items against the document, UTF-8), but counts the problems
// instead of writing them: a reader built on either would read the text again for their
// texts, as read_gstr2b does after a quick parse that did not go through.
#ifndef TAXMIRLON_BENCH_GSTR2B_CANDIDATES_H_
#define TAXMIRLON_BENCH_GSTR2B_CANDIDATES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/gstr2b_json.h"

namespace taxmirlon::bench {

// simdjson reads ahead of the text in blocks, and RapidJSON's string stream stops at a NUL.
inline constexpr std::size_t kCandidatePadding = 64;

// The readers return the statement, or nothing when the text is not JSON or has a problem;
// `problems` counts them (a syntax error counts one). REQUIRES: `text` is followed in memory
// by kCandidatePadding readable bytes, the first a NUL. A leading byte-order mark is skipped.
std::optional<formats::Gstr2bStatement> read_gstr2b_simdjson(std::string_view text,
                                                             std::uint64_t& problems);
// The same passing over the values it has no use for unchecked, as On-Demand does by itself:
// a value such as `"rsn": tru` goes unnoticed. Only to show what the check costs.
std::optional<formats::Gstr2bStatement> read_gstr2b_simdjson_lax(std::string_view text,
                                                                 std::uint64_t& problems);
// RapidJSON's Reader over a StringStream (strings copied to its stack, numbers handed over as
// text), with its SSE2 paths.
std::optional<formats::Gstr2bStatement> read_gstr2b_rapidjson_sax(std::string_view text,
                                                                  std::uint64_t& problems);
// The same parsing a copy of the text in place (kParseInsituFlag), the copy included.
std::optional<formats::Gstr2bStatement> read_gstr2b_rapidjson_insitu(std::string_view text,
                                                                     std::uint64_t& problems);

}  // namespace taxmirlon::bench

#endif  // TAXMIRLON_BENCH_GSTR2B_CANDIDATES_H_
