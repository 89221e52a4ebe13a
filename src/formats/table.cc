#include "formats/table.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

namespace taxmirlon::formats {
namespace {

// Calls `take` with each character of `header_key(text)` in turn, until it returns false;
// returns whether it went through the whole key. Blanks (a no-break space among them) are
// left out and ASCII letters lowered.
template <typename Take>
bool for_each_key_char(std::string_view text, Take take) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      ++i;
      continue;
    }
    if (!take(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c)) return false;
  }
  return true;
}

// Whether `header_key(text)` is `key`, without making it.
bool has_key(std::string_view text, std::string_view key) {
  std::size_t k = 0;
  return for_each_key_char(text, [&](char c) { return k < key.size() && key[k++] == c; }) &&
         k == key.size();
}

// A header record's columns by key, built once for each record looked at: a header can have
// a hundred thousand columns, and each field and each check looks its spellings up here
// rather than going through the columns. Most records have a few columns, and a bank
// statement's are looked at under every layout and delimiter: those are searched in turn,
// which costs less than building a map.
class HeaderIndex {
 public:
  explicit HeaderIndex(const CsvRecord& record) {
    keys_.reserve(record.fields.size());
    for (const std::string_view text : record.fields) keys_.push_back(header_key(text));
    if (keys_.size() <= kSearchedInTurn) return;
    first_of_.reserve(keys_.size());
    for (std::size_t c = 0; c < keys_.size(); ++c) first_of_.try_emplace(keys_[c], c);
  }
  // `first_of_` views the texts of `keys_`, short ones within the strings themselves.
  HeaderIndex(const HeaderIndex&) = delete;
  HeaderIndex& operator=(const HeaderIndex&) = delete;

  const std::vector<std::string>& keys() const { return keys_; }

  // The first column whose key is `key`.
  std::optional<std::size_t> find(std::string_view key) const {
    if (keys_.size() <= kSearchedInTurn) {
      const auto found = std::find(keys_.begin(), keys_.end(), key);
      if (found == keys_.end()) return std::nullopt;
      return static_cast<std::size_t>(found - keys_.begin());
    }
    const auto found = first_of_.find(key);
    if (found == first_of_.end()) return std::nullopt;
    return found->second;
  }

  // The first column whose key is that of `text`, a header text or a mapped column.
  std::optional<std::size_t> find_text(std::string_view text) const {
    if (keys_.size() > kSearchedInTurn) return find(header_key(text));
    for (std::size_t c = 0; c < keys_.size(); ++c) {
      if (has_key(text, keys_[c])) return c;
    }
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kSearchedInTurn = 32;

  std::vector<std::string> keys_;                               // per column
  std::unordered_map<std::string_view, std::size_t> first_of_;  // key -> its first column
};

// Per field, the keys of its spellings: its own name and its header texts.
using FieldKeys = std::vector<std::vector<std::string>>;

FieldKeys field_keys(std::span<const FieldSpec> fields) {
  FieldKeys keys(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f) {
    auto add = [&keys, f](std::string key) {
      if (!key.empty()) keys[f].push_back(std::move(key));  // a blank spelling names nothing
    };
    add(header_key(fields[f].name));
    for (const std::string_view header : fields[f].headers) add(header_key(header));
  }
  return keys;
}

const std::string* mapped_column(const ColumnMapping& mapping, std::string_view field) {
  const std::string* column = nullptr;
  for (const auto& [name, value] : mapping) {
    if (name == field) column = &value;  // the last mapping of a field wins
  }
  return column;
}

// Where each field stands in the header `index` describes: its mapped column, or else the
// first column that one of its spellings names; absent where it is not found.
std::vector<std::optional<std::size_t>> locate(const HeaderIndex& index,
                                               std::span<const FieldSpec> fields,
                                               const ColumnMapping& mapping) {
  std::vector<std::optional<std::size_t>> columns(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (const std::string* column = mapped_column(mapping, fields[f].name)) {
      columns[f] = index.find_text(*column);
      continue;
    }
    auto consider = [&](std::string_view spelling) {
      if (has_key(spelling, "")) return;  // a blank spelling names nothing
      const auto column = index.find_text(spelling);
      if (column && (!columns[f] || *column < *columns[f])) columns[f] = column;
    };
    consider(fields[f].name);
    for (const std::string_view header : fields[f].headers) consider(header);
  }
  return columns;
}

// Each column whose name an earlier column has already taken, with the first such earlier
// column, in the order of the earlier column and then the later. Two spellings of one field
// ("taxable_value" and "Taxable Value") are taken as the same name unless the field is mapped.
std::vector<std::pair<std::size_t, std::size_t>> repeated_columns(
    const HeaderIndex& index, std::span<const FieldSpec> fields, const ColumnMapping& mapping,
    const std::vector<std::optional<std::size_t>>& columns) {
  const FieldKeys keys = field_keys(fields);
  // The fields that each spelling names, unless mapped.
  std::unordered_map<std::string_view, std::vector<std::size_t>> fields_of;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (mapped_column(mapping, fields[f].name) != nullptr || !columns[f]) continue;
    for (const std::string& key : keys[f]) {
      auto& named = fields_of[key];
      if (named.empty() || named.back() != f) named.push_back(f);
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t b = 0; b < index.keys().size(); ++b) {
    const std::string& key = index.keys()[b];
    if (key.empty()) continue;
    std::size_t first = *index.find(key);
    if (const auto named = fields_of.find(key); named != fields_of.end()) {
      // A field's column is the first that any of its spellings names.
      for (const std::size_t f : named->second) first = std::min(first, *columns[f]);
    }
    if (first < b) pairs.emplace_back(first, b);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

bool all_required(const std::vector<std::optional<std::size_t>>& columns,
                  std::span<const FieldSpec> fields) {
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (fields[f].required && !columns[f]) return false;
  }
  return true;
}

// Bounds a scan to the header search while it lives.
class HeaderSearchLimit {
 public:
  explicit HeaderSearchLimit(CsvScanner& scanner) : scanner_(scanner) {
    scanner_.set_end(scanner_.position() + kHeaderSearchBytes);
  }
  ~HeaderSearchLimit() { scanner_.set_end(std::string_view::npos); }
  HeaderSearchLimit(const HeaderSearchLimit&) = delete;
  HeaderSearchLimit& operator=(const HeaderSearchLimit&) = delete;

 private:
  CsvScanner& scanner_;
};

// Reports a header search that stopped at its limit, at the line and column of the first
// byte past it, with the start of that line. The scan stands at the start of the record
// that goes on past the limit (or begins there); line ends are counted from there as the
// scanner counts them.
void report_search_limit(const CsvScanner& scanner, std::string_view file, Problems& problems) {
  const std::string_view text = scanner.text();
  const std::size_t end = scanner.end();
  std::uint64_t line = scanner.line();
  std::size_t line_start = scanner.position();
  for (std::size_t i = scanner.position(); i < end; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++line;
      line_start = i + 1;
    }
  }
  // Enough of the line for quote_text to show that it goes on.
  const std::string_view shown = text.substr(line_start, 61);
  problems.add(
      file, line,
      fmt::format("column {}: no header found in the first 1 MiB of the file (a header "
                  "and the lines above it must end within it); the line begins {}",
                  end - line_start + 1, quote_text(shown.substr(0, shown.find_first_of("\r\n")))));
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
  for_each_key_char(text, [&](char c) {
    key.push_back(c);
    return true;
  });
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
  return all_required(locate(HeaderIndex(record), fields, mapping), fields);
}

std::optional<TableLayout> find_header(CsvScanner& scanner, std::span<const FieldSpec> fields,
                                       const ColumnMapping& mapping, std::size_t max_preamble,
                                       std::string_view file, Problems& problems) {
  const HeaderSearchLimit limit(scanner);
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
    const HeaderIndex index(record);
    auto columns = locate(index, fields, mapping);
    if (all_required(columns, fields)) {
      const auto repeated = repeated_columns(index, fields, mapping, columns);
      for (const auto& [a, b] : repeated) {
        problems.add(file, record.line,
                     fmt::format("columns {} and {} have the same name {}", a + 1, b + 1,
                                 quote_text(record.fields[b])));
      }
      if (!repeated.empty()) return std::nullopt;
      TableLayout layout;
      layout.header.assign(record.fields.begin(), record.fields.end());
      layout.column_of_field = std::move(columns);
      layout.header_line = record.line;
      layout.preamble_records = skipped;
      return layout;
    }
    if (skipped++ >= max_preamble) break;
  }
  if (scanner.stopped_at_end()) {
    report_search_limit(scanner, file, problems);
    return std::nullopt;
  }

  if (!have_first) {
    problems.add(file, 0, "the file is empty: a header row is expected");
    return std::nullopt;
  }
  // Explain against the first non-blank record, the header the user most likely meant.
  const auto columns = locate(HeaderIndex(first), fields, mapping);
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
