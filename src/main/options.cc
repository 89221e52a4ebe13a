#include "main/options.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <utility>
#include <vector>

#include "formats/files.h"
#include "formats/values.h"

namespace taxmirlon {

std::string_view format_name(ReportFormat format) {
  switch (format) {
    case ReportFormat::Text:
      return "text";
    case ReportFormat::Csv:
      return "csv";
    case ReportFormat::Json:
      return "json";
    case ReportFormat::Xlsx:
      return "xlsx";
  }
  return "text";
}

std::optional<std::string> read_format(const OptionValues& values,
                                       std::span<const ReportFormat> allowed,
                                       ReportOutput& report) {
  const std::string* text = values.get("--format");
  if (text == nullptr) return std::nullopt;
  std::string names;
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    if (format_name(allowed[i]) == *text) {
      report.format = allowed[i];
      return std::nullopt;
    }
    names += i == 0 ? "" : (i + 1 == allowed.size() ? " or " : ", ");
    names += format_name(allowed[i]);
  }
  return fmt::format("invalid value '{}' for '--format FORMAT': expected {}", *text, names);
}

std::optional<std::string> read_report_output(const OptionValues& values,
                                              std::span<const ReportFormat> allowed,
                                              ReportOutput& report) {
  if (auto error = read_format(values, allowed, report)) return error;
  if (const std::string* output = values.get("--output")) {
    if (output->empty())
      return std::string("invalid value '' for '--output FILE': a path is needed");
    report.output = *output;
  }
  if (report.format == ReportFormat::Xlsx && report.output.empty()) {
    return std::string("--format xlsx writes a workbook: give --output FILE too");
  }
  return std::nullopt;
}

std::optional<std::string> read_mappings(const OptionValues& values,
                                         std::span<const formats::FieldSpec> fields,
                                         ColumnMappings& mappings, std::string_view option,
                                         std::string (*field_of)(std::string_view)) {
  // Each field read so far, by the name it stands for, with the value that gave it.
  std::vector<std::pair<std::string, std::string_view>> given;
  for (const std::string& text : values.all(option)) {
    auto mapping = formats::parse_mapping(text);
    if (!mapping) {
      return fmt::format(
          "invalid value '{}' for '{} FIELD=COLUMN': expected a field name, "
          "'=' and a column name",
          text, option);
    }
    bool known = false;
    std::string names;
    for (const formats::FieldSpec& field : fields) {
      known = known || field.name == mapping->first;
      names += names.empty() ? "" : ", ";
      names += field.name;
    }
    if (!known) {
      return fmt::format(
          "invalid value '{}' for '{} FIELD=COLUMN': '{}' is not a field; the "
          "fields are {}",
          text, option, mapping->first, names);
    }
    std::string field = field_of == nullptr ? mapping->first : field_of(mapping->first);
    for (const auto& [earlier_field, earlier] : given) {
      if (earlier_field == field) {
        return fmt::format(
            "invalid value '{}' for '{} FIELD=COLUMN': '{}' is given already, as '{}'", text,
            option, mapping->first, earlier);
      }
    }
    given.emplace_back(std::move(field), text);
    mappings.push_back(std::move(*mapping));
  }
  return std::nullopt;
}

std::optional<std::string> read_sheet(const OptionValues& values, std::string& sheet) {
  const std::string* text = values.get("--sheet");
  if (text == nullptr) return std::nullopt;
  if (text->empty())
    return std::string("invalid value '' for '--sheet NAME': a sheet's name is needed");
  sheet = *text;
  return std::nullopt;
}

std::optional<std::string> read_max_input_size(const OptionValues& values,
                                               std::optional<std::uint64_t>& max_input_size) {
  const std::string* text = values.get("--max-input-size");
  if (text == nullptr) return std::nullopt;
  std::uint64_t bytes = 0;
  const char* const end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, bytes);
  if (text->empty() || error != std::errc() || stop != end) {
    return fmt::format(
        "invalid value '{}' for '--max-input-size BYTES': expected a whole number of bytes, up "
        "to {}",
        *text, std::numeric_limits<std::uint64_t>::max());
  }
  max_input_size = bytes;
  return std::nullopt;
}

std::optional<std::string> read_matching(const OptionValues& values, MatchingOptions& matching) {
  if (auto error =
          read_rupees(values.text("--tolerance"), "--tolerance RUPEES", true, matching.tolerance)) {
    return error;
  }
  const std::string numbers = values.text("--match-numbers");
  if (numbers != "exact" && numbers != "loose") {
    return fmt::format("invalid value '{}' for '--match-numbers MODE': expected exact or loose",
                       numbers);
  }
  matching.loose_numbers = numbers == "loose";
  const std::string rules = values.text("--match-rules");
  if (!rules.empty() && rules != "basic" && rules != "full") {
    return fmt::format("invalid value '{}' for '--match-rules RULES': expected basic or full",
                       rules);
  }
  matching.full_rules = rules == "full";
  matching.compare_tax_heads = matching.full_rules;
  matching.match_pan = matching.full_rules;
  if (values.given("--compare-tax")) {
    const std::string tax = values.text("--compare-tax");
    if (tax != "heads" && tax != "total") {
      return fmt::format("invalid value '{}' for '--compare-tax WHAT': expected heads or total",
                         tax);
    }
    matching.compare_tax_heads = tax == "heads";
  }
  if (values.given("--match-pan")) {
    const std::string pan = values.text("--match-pan");
    if (pan != "on" && pan != "off") {
      return fmt::format("invalid value '{}' for '--match-pan SWITCH': expected on or off", pan);
    }
    matching.match_pan = pan == "on";
  }
  return std::nullopt;
}

std::optional<std::string> check_distinct_files(const OptionValues& values,
                                                std::span<const OptionSpec> declared,
                                                std::optional<ExtraOutput> extra,
                                                std::string (*name_of)(std::string_view)) {
  struct Named {
    std::string name;
    std::string_view path;
    FileRole role;
    std::optional<formats::FileIdentity> file;
  };
  std::vector<Named> files;
  for (const OptionSpec& spec : declared) {
    if (spec.file == FileRole::kNone || !values.given(spec.long_name)) continue;
    for (const std::string& path : values.all(spec.long_name)) {
      files.push_back({name_of ? name_of(spec.long_name) : std::string(spec.long_name), path,
                       spec.file,
                       spec.file == FileRole::kOutput ? formats::output_identity(path)
                                                      : formats::input_identity(path)});
    }
  }
  if (extra) {
    files.push_back({std::string(extra->name), extra->path, FileRole::kOutput,
                     formats::output_identity(std::string(extra->path))});
  }
  for (std::size_t j = 0; j < files.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      const Named& a = files[i];
      const Named& b = files[j];
      if (a.role != FileRole::kOutput && b.role != FileRole::kOutput) continue;
      if (!a.file || !b.file || *a.file != *b.file) continue;
      if (a.role == b.role) {
        return fmt::format("{} and {} name the same file '{}': give each output a file of its own",
                           a.name, b.name, b.path);
      }
      const Named& output = a.role == FileRole::kOutput ? a : b;
      return fmt::format("{} and {} name the same file '{}': an output must not replace an input",
                         a.name, b.name, output.path);
    }
  }
  return std::nullopt;
}

std::optional<std::string> read_rupees(std::string_view text, std::string_view option,
                                       bool at_least_zero, double& amount) {
  const auto value = formats::parse_amount(text);
  if (!value || (at_least_zero && *value < 0)) {
    return fmt::format("invalid value '{}' for '{}': expected an amount in rupees{}", text, option,
                       at_least_zero ? ", 0 or more" : "");
  }
  amount = *value;
  return std::nullopt;
}

}  // namespace taxmirlon
