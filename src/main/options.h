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

// The values of the options that take only a few, for the subcommands' option tables.
inline constexpr std::string_view kMatchNumbersChoices[] = {"exact", "loose"};
inline constexpr std::string_view kMatchRulesChoices[] = {"basic", "full"};
inline constexpr std::string_view kCompareTaxChoices[] = {"heads", "total"};
inline constexpr std::string_view kOnOffChoices[] = {"on", "off"};
inline constexpr std::string_view kTextCsvJson[] = {"text", "csv", "json"};
inline constexpr std::string_view kTextJson[] = {"text", "json"};
inline constexpr std::string_view kTextCsvJsonXlsx[] = {"text", "csv", "json", "xlsx"};
inline constexpr std::string_view kTextJsonXlsx[] = {"text", "json", "xlsx"};

// The spellings of the shared options, for the subcommands' option tables.
inline constexpr OptionSpec kMapOption = {
    "",
    "--map",
    "FIELD=COLUMN",
    "Read FIELD from the column named COLUMN (repeatable), for headers not recognised",
    {},
    true};
inline constexpr OptionSpec kOutputOption = {
    .short_name = "",
    .long_name = "--output",
    .value_name = "FILE",
    .help = "Write the report to FILE (replaced only when complete)",
    .default_value = {},
    .file = FileRole::kOutput};
inline constexpr OptionSpec kMaxInputSizeOption = {
    .short_name = "",
    .long_name = "--max-input-size",
    .value_name = "BYTES",
    .help =
        "Refuse an input file of more than BYTES bytes (pipes and devices: 1073741824 unless "
        "given)",
    .default_value = {}};
inline constexpr OptionSpec kSheetOption = {
    .short_name = "",
    .long_name = "--sheet",
    .value_name = "NAME",
    .help =
        "Read the sheet NAME of each input that is a workbook (default: the first sheet whose "
        "header is recognised)",
    .default_value = {}};

// --format: one of `allowed` ("text", "csv", "json", "xlsx").
std::optional<std::string> read_format(const OptionValues& values,
                                       std::span<const ReportFormat> allowed, ReportOutput& report);

// --format and --output together; a workbook needs a file.
std::optional<std::string> read_report_output(const OptionValues& values,
                                              std::span<const ReportFormat> allowed,
                                              ReportOutput& report);

// Every FIELD=COLUMN given to `option` (--map, or another name for one file's mapping);
// FIELD must be one of `fields`, and no field may be given twice (which column would it be
// read from?). Where two of `fields` are names of one field, `field_of` gives, for each
// name, the one name of the field it stands for.
std::optional<std::string> read_mappings(const OptionValues& values,
                                         std::span<const formats::FieldSpec> fields,
                                         ColumnMappings& mappings,
                                         std::string_view option = "--map",
                                         std::string (*field_of)(std::string_view) = nullptr);

// --max-input-size BYTES: a whole number of bytes, 0 or more.
std::optional<std::string> read_max_input_size(const OptionValues& values,
                                               std::optional<std::uint64_t>& max_input_size);

// --sheet NAME: a sheet's name, not empty.
std::optional<std::string> read_sheet(const OptionValues& values, std::string& sheet);

// --tolerance RUPEES and --match-numbers exact|loose.
std::optional<std::string> read_matching(const OptionValues& values, MatchingOptions& matching);

// An amount of rupees given on the command line ("1", "0.50", "1,000"); `option` names the
// option in the message, `at_least_zero` refuses negative amounts.
std::optional<std::string> read_rupees(std::string_view text, std::string_view option,
                                       bool at_least_zero, double& amount);

// The usage error of an output that is also an input, or of two outputs that are one file,
// among the options of `declared` that name files (their `file` role). Paths are compared by
// the file they name, through symbolic links, not by their text: `tb.csv`, `./tb.csv` and a
// link to it are one file. Only the file an output would replace or make counts, so a device
// (/dev/null, /dev/stdout) may be named twice.
//
// A front end with an output of its own beside the table's options (the MCP server's `output`
// argument) gives it as `extra`, checked with the rest. The message names each option as
// `name_of` spells its long name (the long name itself when null), and `extra` by its `name`.
struct ExtraOutput {
  std::string_view name;
  std::string_view path;
};
std::optional<std::string> check_distinct_files(
    const OptionValues& values, std::span<const OptionSpec> declared,
    std::optional<ExtraOutput> extra = std::nullopt,
    std::string (*name_of)(std::string_view long_name) = nullptr);

// The name of a format as the command line spells it.
std::string_view format_name(ReportFormat format);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_OPTIONS_H_
