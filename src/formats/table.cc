#include "formats/table.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "formats/files.h"
#include "pos_invoicing_engine/money.h"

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
  explicit HeaderSearchLimit(CsvScanner* scanner) : scanner_(scanner) {
    if (scanner_ != nullptr) scanner_->set_end(scanner_->position() + kHeaderSearchBytes);
  }
  ~HeaderSearchLimit() {
    if (scanner_ != nullptr) scanner_->set_end(std::string_view::npos);
  }
  HeaderSearchLimit(const HeaderSearchLimit&) = delete;
  HeaderSearchLimit& operator=(const HeaderSearchLimit&) = delete;

 private:
  CsvScanner* scanner_;  // null for a sheet, which has no byte limit
};

// Reports a problem of a table's record: on its line for delimited text, at its cell (or its
// row, when `column` is absent) for a sheet.
void report_at(Problems& problems, std::string_view file, std::string_view sheet,
               std::uint64_t line, std::optional<std::size_t> column, std::string message) {
  if (sheet.empty()) {
    problems.add(file, line, std::move(message));
    return;
  }
  const auto row = static_cast<std::uint32_t>(line);
  const std::string where = column ? cell_reference(sheet, static_cast<std::uint32_t>(*column), row)
                                   : fmt::format("{} row {}", Escaped{sheet}, row);
  problems.add(file, 0, fmt::format("{}: {}", where, message));
}

// "3" for delimited text, "C" for a sheet: how a message names column `index` (0-based).
std::string column_name(std::string_view sheet, std::size_t index) {
  return sheet.empty() ? fmt::format("{}", index + 1)
                       : column_letters(static_cast<std::uint32_t>(index));
}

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
  TableScanner table(scanner);
  return find_header(table, fields, mapping, max_preamble, file, problems);
}

std::optional<TableLayout> find_header(TableScanner& scanner, std::span<const FieldSpec> fields,
                                       const ColumnMapping& mapping, std::size_t max_preamble,
                                       std::string_view file, Problems& problems) {
  const HeaderSearchLimit limit(scanner.csv());
  const std::string_view sheet =
      scanner.sheet() != nullptr ? std::string_view(scanner.sheet()->name) : std::string_view();
  TableRecord record;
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
        report_at(problems, file, sheet, record.line, std::nullopt,
                  fmt::format("columns {} and {} have the same name {}", column_name(sheet, a),
                              column_name(sheet, b), quote_text(record.fields[b])));
      }
      if (!repeated.empty()) return std::nullopt;
      TableLayout layout;
      layout.header.assign(record.fields.begin(), record.fields.end());
      layout.column_of_field = std::move(columns);
      layout.header_line = record.line;
      layout.preamble_records = skipped;
      for (const FieldSpec& field : fields) layout.text_only.push_back(field.text_only);
      layout.sheet = sheet;
      return layout;
    }
    if (skipped++ >= max_preamble) break;
  }
  if (CsvScanner* csv = scanner.csv(); csv != nullptr && csv->stopped_at_end()) {
    report_search_limit(*csv, file, problems);
    return std::nullopt;
  }

  if (!have_first) {
    problems.add(file, 0,
                 sheet.empty() ? std::string("the file is empty: a header row is expected")
                               : fmt::format("{}: the sheet is empty: a header row is expected",
                                             Escaped{sheet}));
    return std::nullopt;
  }
  // Explain against the first non-blank record, the header the user most likely meant.
  const auto columns = locate(HeaderIndex(first), fields, mapping);
  std::vector<std::string_view> missing;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (!fields[f].required || columns[f]) continue;
    if (const std::string* column = mapped_column(mapping, fields[f].name)) {
      report_at(problems, file, sheet, first.line, std::nullopt,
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
    report_at(problems, file, sheet, first.line, std::nullopt,
              fmt::format("no column for {} (name it with --map FIELD=COLUMN); the "
                          "columns are {}",
                          names, quoted_list({first.fields.begin(), first.fields.end()})));
  }
  return std::nullopt;
}

void report_at_line(const TableLayout& layout, std::uint64_t line, std::string_view file,
                    Problems& problems, std::string message) {
  report_at(problems, file, layout.sheet, line, std::nullopt, std::move(message));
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

bool check_shape(const TableLayout& layout, const TableRecord& record, std::string_view file,
                 Problems& problems) {
  if (record.sheet.empty())
    return check_shape(layout, static_cast<const CsvRecord&>(record), file, problems);
  // A sheet's rows end at their last cell: a shorter row is blank where it ends.
  for (std::size_t i = layout.header.size(); i < record.fields.size(); ++i) {
    if (!is_blank(record.fields[i])) {
      report_at(problems, file, record.sheet, record.line, i,
                fmt::format("{} stands right of the header's last column, {}",
                            quote_text(record.fields[i]),
                            column_letters(static_cast<std::uint32_t>(
                                layout.header.empty() ? 0 : layout.header.size() - 1))));
      return false;
    }
  }
  return true;
}

Row::Row(const TableLayout& layout, const CsvRecord& record, std::string_view file,
         Problems& problems)
    : layout_(layout), record_(record), file_(file), problems_(problems) {}

Row::Row(const TableLayout& layout, const TableRecord& record, std::string_view file,
         Problems& problems)
    : layout_(layout),
      record_(record),
      table_record_(record.sheet.empty() ? nullptr : &record),
      file_(file),
      problems_(problems) {
  if (table_record_ == nullptr) return;
  for (std::size_t f = 0; f < layout_.text_only.size(); ++f) {
    const Cell* held = cell(f);
    if (layout_.text_only[f] && held != nullptr && held->kind == CellKind::Number) {
      bad_value(f,
                "is a number in the workbook, which keeps no leading zeros and rounds long "
                "numbers (1.23E+05): it must be stored as text");
    }
  }
}

const Cell* Row::cell(std::size_t field) const {
  if (table_record_ == nullptr || !has(field)) return nullptr;
  return table_record_->cells[*layout_.column_of_field[field]];
}

void Row::report(std::optional<std::size_t> column, std::string message) {
  ok_ = false;
  report_at(problems_, file_, table_record_ != nullptr ? table_record_->sheet : "", record_.line,
            table_record_ != nullptr ? column : std::nullopt, std::move(message));
}

bool Row::has(std::size_t field) const {
  const auto& column = layout_.column_of_field[field];
  return column && *column < record_.fields.size();
}

std::string_view Row::raw(std::size_t field) const {
  return has(field) ? record_.fields[*layout_.column_of_field[field]] : std::string_view{};
}

std::string_view Row::text(std::size_t field) const { return trim(raw(field)); }

void Row::bad_value(std::size_t field, std::string_view what) {
  const std::size_t column = layout_.column_of_field[field].value_or(0);
  report(column, fmt::format("column {}: {} {}", quote_text(layout_.header[column]),
                             quote_text(raw(field)), what));
}

void Row::bad_row(std::string message) { report(std::nullopt, std::move(message)); }

std::optional<double> Row::optional_amount(std::size_t field) {
  if (const Cell* held = cell(field); held != nullptr && held->kind == CellKind::Number) {
    // A number needs no parsing; it is taken to the paisa, as a text amount is.
    if (!pos_invoicing_engine::is_exact_amount(held->number)) {
      bad_value(field, kAmountTooLarge);
      return 0.0;
    }
    return pos_invoicing_engine::rupees(pos_invoicing_engine::to_paise_saturating(held->number));
  }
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
  if (table_record_ != nullptr) return optional_amount(field).value_or(0.0);
  // Most amounts are written plainly, without blanks around them: read those at once.
  if (double plain = 0.0; parse_plain_decimal(raw(field), plain) && is_readable_amount(plain)) {
    return plain;
  }
  return optional_amount(field).value_or(0.0);
}

std::optional<Date> Row::date(std::size_t field, bool required) {
  if (const Cell* held = cell(field); held != nullptr && held->kind == CellKind::Number) {
    const auto date = date_of_serial(held->number, table_record_->date1904);
    if (!date) {
      bad_value(field, table_record_->date1904 ? "is not a date (a serial day of the 1904 system)"
                                               : "is not a date (a serial day of the 1900 system)");
    }
    return date;
  }
  const std::string_view value = text(field);
  if (value.empty() && !required) return std::nullopt;
  const auto date = parse_date(value);
  if (!date) bad_value(field, "is not a date");
  return date;
}

bool TableScanner::next(TableRecord& record) {
  if (sheet_ == nullptr) {
    record.sheet = {};
    record.cells.clear();
    return csv()->next(record);
  }
  const auto& rows = sheet_->rows;
  if (next_row_ >= rows.size()) return false;
  record.fields.clear();
  record.cells.clear();
  record.error = {};
  record.error_field = 0;
  record.sheet = sheet_->name;
  record.date1904 = date1904_;
  record.line = next_number_;
  const SheetRow& row = rows[next_row_];
  if (row.number > next_number_) {  // a row the sheet does not store: blank
    ++next_number_;
    return true;
  }
  ++next_row_;
  ++next_number_;
  const std::size_t width = row.cells.empty() ? 0 : row.cells.back().column + 1;
  record.fields.assign(width, {});
  record.cells.assign(width, nullptr);
  // Numbers are shown as their shortest decimal, in fixed notation (which parse_amount
  // reads), all into one buffer before any field views it.
  shown_.clear();
  auto& spans = shown_spans_;
  spans.clear();
  for (const Cell& cell : row.cells) {
    if (cell.kind != CellKind::Number) continue;
    char buffer[400];
    const double value = cell.number == 0.0 ? 0.0 : cell.number;  // no "-0"
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    const std::size_t size = error == std::errc() ? static_cast<std::size_t>(end - buffer) : 0;
    spans.emplace_back(shown_.size(), size);
    shown_.append(buffer, size);
  }
  std::size_t number = 0;
  for (const Cell& cell : row.cells) {
    record.cells[cell.column] = &cell;
    switch (cell.kind) {
      case CellKind::Number: {
        const auto [offset, size] = spans[number++];
        record.fields[cell.column] = std::string_view(shown_).substr(offset, size);
        break;
      }
      case CellKind::Boolean:
        record.fields[cell.column] = cell.number != 0.0 ? "TRUE" : "FALSE";
        break;
      case CellKind::Text:
      case CellKind::Error:
        record.fields[cell.column] = cell.text;
        break;
    }
  }
  return true;
}

TableInput::TableInput(std::string_view text, std::string_view file, const TableOptions& options,
                       Problems& problems)
    : text_(text), file_(file), problems_(problems), workbook_kind_(workbook_kind(text)) {
  if (workbook_kind_ == WorkbookKind::None) {
    check_utf8(text, file, problems);
    candidates_.push_back(0);
    return;
  }
  WorkbookLimits limits;
  if (options.max_size) limits.max_uncompressed = *options.max_size;
  workbook_ = Workbook::open(text, file, limits, problems);
  if (!workbook_) {
    ok_ = false;
    return;
  }
  const auto& names = workbook_->sheet_names();
  if (options.sheet.empty()) {
    for (std::size_t i = 0; i < names.size(); ++i) candidates_.push_back(i);
    return;
  }
  // Excel keeps no two sheet names that differ only in letter case, so a name in another
  // case is as plain a choice.
  const auto lower = [](std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return lowered;
  };
  for (const bool exact : {true, false}) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (exact ? names[i] == options.sheet : lower(names[i]) == lower(options.sheet)) {
        candidates_.push_back(i);
        return;
      }
    }
  }
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += ", ";
    list += quote_text(name);
  }
  problems.add(file, 0,
               fmt::format("--sheet {}: the workbook has no such sheet; its sheets are {}",
                           quote_text(options.sheet), list));
  ok_ = false;
}

std::optional<TableScanner> TableInput::scan(std::size_t index, char delimiter) {
  if (!is_workbook()) return TableScanner(text_, delimiter);
  const Sheet* sheet = workbook_->sheet(candidates_[index], problems_);
  if (sheet == nullptr) return std::nullopt;
  return TableScanner(*sheet, workbook_->date1904());
}

std::optional<TableScanner> TableInput::scan(std::size_t index) {
  return scan(index, is_workbook() ? ',' : CsvScanner::guess_delimiter(text_));
}

std::optional<FoundTable> find_table(TableInput& input, std::span<const FieldSpec> fields,
                                     const ColumnMapping& mapping, std::size_t max_preamble,
                                     std::string_view file, Problems& problems, char delimiter) {
  if (!input.ok()) return std::nullopt;
  Problems first;
  for (std::size_t i = 0; i < input.tables(); ++i) {
    auto scanner = delimiter != 0 ? input.scan(i, delimiter) : input.scan(i);
    if (!scanner) return std::nullopt;
    Problems attempt;
    auto layout = find_header(*scanner, fields, mapping, max_preamble, file, attempt);
    if (layout) return FoundTable{std::move(*scanner), std::move(*layout)};
    if (i == 0) first = std::move(attempt);
  }
  problems.append(std::move(first));
  if (input.tables() > 1) {
    problems.add(file, 0,
                 fmt::format("no other of its {} sheets has the header either (name the sheet "
                             "with --sheet NAME)",
                             input.tables()));
  }
  return std::nullopt;
}

}  // namespace taxmirlon::formats
