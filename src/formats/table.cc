#include "formats/table.h"

#include <fmt/format.h>

namespace taxmirlon::formats {
namespace {

bool is_named_by(std::string_view key, const FieldSpec& field) {
  if (key == header_key(field.name)) return true;
  for (const std::string_view header : field.headers) {
    if (key == header_key(header)) return true;
  }
  return false;
}

const std::string* mapped_column(const ColumnMapping& mapping, std::string_view field) {
  const std::string* column = nullptr;
  for (const auto& [name, value] : mapping) {
    if (name == field) column = &value;  // the last mapping of a field wins
  }
  return column;
}

// Where each field stands in `record` taken as a header; absent where it is not found.
std::vector<std::optional<std::size_t>> locate(const CsvRecord& record,
                                               std::span<const FieldSpec> fields,
                                               const ColumnMapping& mapping) {
  std::vector<std::string> keys;
  keys.reserve(record.fields.size());
  for (const std::string_view text : record.fields) keys.push_back(header_key(text));
  std::vector<std::optional<std::size_t>> columns(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (const std::string* column = mapped_column(mapping, fields[f].name)) {
      const std::string key = header_key(*column);
      for (std::size_t c = 0; c < keys.size(); ++c) {
        if (keys[c] == key) {
          columns[f] = c;
          break;
        }
      }
      continue;
    }
    for (std::size_t c = 0; c < keys.size(); ++c) {
      if (!keys[c].empty() && is_named_by(keys[c], fields[f])) {
        columns[f] = c;
        break;
      }
    }
  }
  return columns;
}

bool all_required(const std::vector<std::optional<std::size_t>>& columns,
                  std::span<const FieldSpec> fields) {
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (fields[f].required && !columns[f]) return false;
  }
  return true;
}

std::string quoted_list(const std::vector<std::string_view>& texts) {
  std::string list;
  for (const std::string_view text : texts) {
    if (!list.empty()) list += ", ";
    list += quote_text(text);
  }
  return list;
}

}  // namespace

std::string header_key(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      ++i;
      continue;
    }
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
  }
  return key;
}

std::optional<std::pair<std::string, std::string>> parse_mapping(std::string_view text) {
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view field = trim(text.substr(0, equals));
  const std::string_view column = trim(text.substr(equals + 1));
  if (field.empty() || column.empty()) return std::nullopt;
  return std::pair{std::string(field), std::string(column)};
}

bool names_required_fields(const CsvRecord& record, std::span<const FieldSpec> fields,
                           const ColumnMapping& mapping) {
  return all_required(locate(record, fields, mapping), fields);
}

std::optional<TableLayout> find_header(CsvScanner& scanner, std::span<const FieldSpec> fields,
                                       const ColumnMapping& mapping, std::size_t max_preamble,
                                       std::string_view file, Problems& problems) {
  CsvRecord record;
  // The first record is kept with its own copy of the texts: a field with doubled quotes
  // lives in the scanner's storage, which the next record reuses.
  CsvRecord first;
  std::vector<std::string> first_texts;
  bool have_first = false;
  std::uint64_t skipped = 0;
  while (scanner.next(record)) {
    if (record.blank()) {
      ++skipped;
      continue;
    }
    if (!have_first) {
      first.line = record.line;
      first_texts.assign(record.fields.begin(), record.fields.end());
      first.fields.assign(first_texts.begin(), first_texts.end());
      have_first = true;
    }
    auto columns = locate(record, fields, mapping);
    if (all_required(columns, fields)) {
      TableLayout layout;
      layout.header.assign(record.fields.begin(), record.fields.end());
      layout.column_of_field = std::move(columns);
      layout.header_line = record.line;
      layout.preamble_records = skipped;
      bool ok = true;
      for (std::size_t a = 0; a < layout.header.size(); ++a) {
        const std::string key = header_key(layout.header[a]);
        if (key.empty()) continue;
        for (std::size_t b = a + 1; b < layout.header.size(); ++b) {
          const std::string other = header_key(layout.header[b]);
          bool same = other == key;
          // Two spellings of one field ("taxable_value" and "Taxable Value") are as ambiguous.
          for (std::size_t f = 0; f < fields.size() && !same; ++f) {
            same = mapped_column(mapping, fields[f].name) == nullptr &&
                   is_named_by(key, fields[f]) && is_named_by(other, fields[f]);
          }
          if (same) {
            problems.add(file, record.line,
                         fmt::format("columns {} and {} have the same name {}", a + 1, b + 1,
                                     quote_text(layout.header[b])));
            ok = false;
          }
        }
      }
      if (!ok) return std::nullopt;
      return layout;
    }
    if (skipped++ >= max_preamble) break;
  }

  if (!have_first) {
    problems.add(file, 0, "the file is empty: a header row is expected");
    return std::nullopt;
  }
  // Explain against the first non-blank record, the header the user most likely meant.
  const auto columns = locate(first, fields, mapping);
  std::vector<std::string_view> missing;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (!fields[f].required || columns[f]) continue;
    if (const std::string* column = mapped_column(mapping, fields[f].name)) {
      problems.add(file, first.line,
                   fmt::format("--map {}={}: the file has no column {}; its columns are {}",
                               fields[f].name, *column, quote_text(*column),
                               quoted_list({first.fields.begin(), first.fields.end()})));
    } else {
      missing.push_back(fields[f].name);
    }
  }
  if (!missing.empty()) {
    std::string names;
    for (const std::string_view name : missing) {
      if (!names.empty()) names += ", ";
      names += name;
    }
    problems.add(file, first.line,
                 fmt::format("no column for {} (name it with --map FIELD=COLUMN); the "
                             "columns are {}",
                             names, quoted_list({first.fields.begin(), first.fields.end()})));
  }
  return std::nullopt;
}

bool check_shape(const TableLayout& layout, const CsvRecord& record, std::string_view file,
                 Problems& problems) {
  if (!record.error.empty()) {
    problems.add(file, record.line,
                 fmt::format("field {}: {}", record.error_field + 1, record.error));
    return false;
  }
  const std::size_t expected = layout.header.size();
  if (record.fields.size() < expected) {
    problems.add(file, record.line,
                 fmt::format("{} fields where the header has {}", record.fields.size(), expected));
    return false;
  }
  for (std::size_t i = expected; i < record.fields.size(); ++i) {
    if (!is_blank(record.fields[i])) {
      problems.add(
          file, record.line,
          fmt::format("{} fields where the header has {}: field {} holds {}", record.fields.size(),
                      expected, i + 1, quote_text(record.fields[i])));
      return false;
    }
  }
  return true;
}

Row::Row(const TableLayout& layout, const CsvRecord& record, std::string_view file,
         Problems& problems)
    : layout_(layout), record_(record), file_(file), problems_(problems) {}

bool Row::has(std::size_t field) const {
  const auto& column = layout_.column_of_field[field];
  return column && *column < record_.fields.size();
}

std::string_view Row::raw(std::size_t field) const {
  return has(field) ? record_.fields[*layout_.column_of_field[field]] : std::string_view{};
}

std::string_view Row::text(std::size_t field) const { return trim(raw(field)); }

void Row::bad_value(std::size_t field, std::string_view what) {
  ok_ = false;
  const std::size_t column = layout_.column_of_field[field].value_or(0);
  problems_.add(file_, record_.line,
                fmt::format("column {}: {} {}", quote_text(layout_.header[column]),
                            quote_text(raw(field)), what));
}

void Row::bad_row(std::string message) {
  ok_ = false;
  problems_.add(file_, record_.line, std::move(message));
}

std::optional<double> Row::optional_amount(std::size_t field) {
  const std::string_view value = text(field);
  if (value.empty()) return std::nullopt;
  const auto amount = parse_amount(value);
  if (!amount) {
    bad_value(field, "is not an amount");
    return 0.0;
  }
  if (!is_readable_amount(*amount)) {
    bad_value(field, kAmountTooLarge);
    return 0.0;
  }
  return amount;
}

double Row::amount(std::size_t field) {
  // Most amounts are written plainly, without blanks around them: read those at once.
  if (double plain = 0.0; parse_plain_decimal(raw(field), plain) && is_readable_amount(plain)) {
    return plain;
  }
  return optional_amount(field).value_or(0.0);
}

std::optional<Date> Row::date(std::size_t field, bool required) {
  const std::string_view value = text(field);
  if (value.empty() && !required) return std::nullopt;
  const auto date = parse_date(value);
  if (!date) bad_value(field, "is not a date");
  return date;
}

}  // namespace taxmirlon::formats
