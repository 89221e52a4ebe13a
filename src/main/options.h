// The options that several file-reading subcommands share, read from their values with the
// usage error each can raise. Each function returns the message of a usage error, or nothing
// when the value is good and has been stored.
#ifndef TAXMIRLON_MAIN_OPTIONS_H_
#define TAXMIRLON_MAIN_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/table.h"
#include "main/cli.h"
#include "main/commands.h"

namespace taxmirlon {

// The spellings of the shared options, for the subcommands' option tables.
inline constexpr OptionSpec kMapOption = {
    "",
    "--map",
    "FIELD=COLUMN",
    "Read FIELD from the column named COLUMN (repeatable), for headers not recognised",
    {},
    true};
inline constexpr OptionSpec kOutputOption = {
    "", "--output", "FILE", "Write the report to FILE (replaced only when complete)", {}};
inline constexpr OptionSpec kMaxInputSizeOption = {
    "",
    "--max-input-size",
    "BYTES",
    "Refuse an input file of more than BYTES bytes (pipes and devices: 1073741824 unless given)",
    {}};

// --format: one of `allowed` ("text", "csv", "json").
std::optional<std::string> read_format(const OptionValues& values,
                                       std::span<const ReportFormat> allowed, ReportOutput& report);

// --format and --output together.
std::optional<std::string> read_report_output(const OptionValues& values,
                                              std::span<const ReportFormat> allowed,
                                              ReportOutput& report);

// Every FIELD=COLUMN given to `option` (--map, or another name for one file's mapping);
// FIELD must be one of `fields`.
std::optional<std::string> read_mappings(const OptionValues& values,
                                         std::span<const formats::FieldSpec> fields,
                                         ColumnMappings& mappings,
                                         std::string_view option = "--map");

// --max-input-size BYTES: a whole number of bytes, 0 or more.
std::optional<std::string> read_max_input_size(const OptionValues& values,
                                               std::optional<std::uint64_t>& max_input_size);

// --tolerance RUPEES and --match-numbers exact|loose.
std::optional<std::string> read_matching(const OptionValues& values, MatchingOptions& matching);

// An amount of rupees given on the command line ("1", "0.50", "1,000"); `option` names the
// option in the message, `at_least_zero` refuses negative amounts.
std::optional<std::string> read_rupees(std::string_view text, std::string_view option,
                                       bool at_least_zero, double& amount);

// The name of a format as the command line spells it.
std::string_view format_name(ReportFormat format);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_OPTIONS_H_
