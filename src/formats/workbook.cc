// The two workbook readers behind `Workbook`.
//
// .xlsx: the archive is opened from memory with libzip, and each part is inflated in chunks
// straight into expat, so that no part is held whole; every inflated byte counts against the
// limit as it comes, since an entry's declared size may lie. The parts are read in the
// order their relationships lead: `_rels/.rels` to the workbook, the workbook to its sheets'
// names, its relationships to the sheets' parts and the shared strings, which are read
// before any sheet since cells refer to them by number. A sheet is read when asked for.
// Element and attribute names are compared by their local part: the prefix a writer chose
// ("x:c") is left aside, and expat is not asked to resolve namespaces.
//
// .xls: FreeXL opens only a path, so the text is put in an anonymous memory file
// (memfd_create) and opened through /proc/self/fd; its cells come typed, dates as ISO text.
#include "formats/workbook.h"

#include <expat.h>
#include <fmt/format.h>
#include <freexl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace taxmirlon::formats {
namespace {

constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxColumns = 16384;

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Date civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Date{static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d)};
}

// The local part of a name, without the prefix a writer chose ("x:c" is "c").
std::string_view local_name(const XML_Char* name) {
  const std::string_view full(name);
  const auto colon = full.rfind(':');
  return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// An attribute by its local name; namespace declarations ("xmlns:r") are none.
const XML_Char* attribute(const XML_Char** attributes, std::string_view name) {
  for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
    const std::string_view full(attributes[i]);
    if (full.starts_with("xmlns")) continue;
    if (local_name(attributes[i]) == name) return attributes[i + 1];
  }
  return nullptr;
}

// One part's elements as they come; the base counts the depth and refuses a DTD.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const XML_Char** attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view) {}
};

// The cell reference "C14" as a 0-based column and a 1-based row.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_reference(std::string_view ref) {
  std::size_t i = 0;
  std::uint32_t column = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 3) {
    column = column * 26 + static_cast<std::uint32_t>(ref[i] - 'A' + 1);
    ++i;
  }
  if (i == 0 || column > kMaxColumns) return std::nullopt;
  std::uint32_t row = 0;
  const auto [end, error] = std::from_chars(ref.data() + i, ref.data() + ref.size(), row);
  if (error != std::errc() || end != ref.data() + ref.size() || row == 0 || row > kMaxRows ||
      ref[i] == '+' || ref[i] == '0') {
    return std::nullopt;
  }
  return std::pair{column - 1, row};
}

// ---------------------------------------------------------------------------------------
// .xlsx

struct Relationship {
  std::string type;
  std::string target;  // a part name, resolved against the source's folder
};

// "xl/worksheets/sheet1.xml" from the folder "xl/" and the target "worksheets/sheet1.xml"
// (or "/xl/worksheets/sheet1.xml", or "../xl/..."); "." and ".." are resolved.
std::string resolve_target(std::string_view folder, std::string_view target) {
  std::string joined = target.starts_with('/') ? std::string(target.substr(1))
                                               : std::string(folder) + std::string(target);
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string resolved;
  for (const std::string_view part : parts) {
    if (!resolved.empty()) resolved += '/';
    resolved += part;
  }
  return resolved;
}

std::string folder_of(std::string_view part) {
  const auto slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string rels_of(std::string_view part) {
  const auto slash = part.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return folder_of(part) + "_rels/" + std::string(name) + ".rels";
}

class RelsHandler : public XmlHandler {
 public:
  RelsHandler(std::string folder, std::map<std::string, Relationship>& out)
      : folder_(std::move(folder)), out_(out) {}
  void start(std::string_view name, const XML_Char** attributes) override {
    if (name != "Relationship") return;
    const XML_Char* id = attribute(attributes, "Id");
    const XML_Char* type = attribute(attributes, "Type");
    const XML_Char* target = attribute(attributes, "Target");
    const XML_Char* mode = attribute(attributes, "TargetMode");
    if (id == nullptr || target == nullptr) return;
    if (mode != nullptr && std::string_view(mode) == "External") return;
    out_[id] = {type == nullptr ? std::string() : std::string(type),
                resolve_target(folder_, target)};
  }
  void end(std::string_view) override {}

 private:
  std::string folder_;
  std::map<std::string, Relationship>& out_;
};

struct SheetEntry {
  std::string name;
  std::string relationship;
};

class WorkbookHandler : public XmlHandler {
 public:
  WorkbookHandler(std::vector<SheetEntry>& sheets, bool& date1904)
      : sheets_(sheets), date1904_(date1904) {}
  void start(std::string_view name, const XML_Char** attributes) override {
    if (name == "workbookPr") {
      const XML_Char* value = attribute(attributes, "date1904");
      if (value != nullptr) {
        const std::string_view v(value);
        date1904_ = v == "1" || v == "true";
      }
    } else if (name == "sheet") {
      const XML_Char* sheet_name = attribute(attributes, "name");
      const XML_Char* id = attribute(attributes, "id");
      sheets_.push_back({sheet_name == nullptr ? std::string() : std::string(sheet_name),
                         id == nullptr ? std::string() : std::string(id)});
    }
  }
  void end(std::string_view) override {}

 private:
  std::vector<SheetEntry>& sheets_;
  bool& date1904_;
};

class SharedStringsHandler : public XmlHandler {
 public:
  explicit SharedStringsHandler(std::deque<std::string>& strings) : strings_(strings) {}
  void start(std::string_view name, const XML_Char**) override {
    if (name == "si") {
      in_item_ = true;
      current_.clear();
    } else if (name == "rPh") {
      ++phonetic_;  // a reading aid for East Asian text, not the text itself
    } else if (name == "t" && in_item_ && phonetic_ == 0) {
      in_text_ = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "si") {
      strings_.push_back(std::move(current_));
      current_.clear();
      in_item_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "t") {
      in_text_ = false;
    }
  }
  void text(std::string_view text) override {
    if (in_text_) current_.append(text);
  }

 private:
  std::deque<std::string>& strings_;
  std::string current_;
  bool in_item_ = false;
  bool in_text_ = false;
  int phonetic_ = 0;
};

struct MergedRange {
  std::uint32_t first_column, first_row, last_column, last_row;
};

// A sheet's cells. Each bad cell is reported with its reference and the reading goes on,
// so that one run names every bad cell of the sheet.
class SheetHandler : public XmlHandler {
 public:
  SheetHandler(Sheet& sheet, const std::deque<std::string>& shared, Workbook::TextStore& texts,
               std::string_view file, Problems& problems)
      : sheet_(sheet), shared_(shared), texts_(texts), file_(file), problems_(problems) {}

  std::vector<MergedRange> merged;

  void start(std::string_view name, const XML_Char** attributes) override {
    if (name == "sheetData") {
      in_data_ = true;
    } else if (in_data_ && name == "row") {
      start_row(attribute(attributes, "r"));
    } else if (in_row_ && name == "c") {
      start_cell(attribute(attributes, "r"), attribute(attributes, "t"));
    } else if (in_cell_ && name == "v") {
      in_value_ = true;
    } else if (in_cell_ && name == "is") {
      in_inline_ = true;
    } else if (in_inline_ && name == "rPh") {
      ++phonetic_;
    } else if (in_inline_ && name == "t" && phonetic_ == 0) {
      in_value_ = true;
    } else if (name == "mergeCell") {
      add_merged(attribute(attributes, "ref"));
    }
  }

  void end(std::string_view name) override {
    if (name == "sheetData") {
      in_data_ = false;
    } else if (in_row_ && name == "row" && !in_cell_) {
      in_row_ = false;
    } else if (in_cell_ && name == "c") {
      end_cell();
    } else if (name == "v" || name == "t") {
      in_value_ = false;
    } else if (name == "is") {
      in_inline_ = false;
    } else if (name == "rPh" && phonetic_ > 0) {
      --phonetic_;
    }
  }

  void text(std::string_view text) override {
    if (in_value_) value_.append(text);
  }

 private:
  void report(std::uint32_t column, std::uint32_t row, std::string_view what) {
    problems_.add(file_, 0, fmt::format("{}: {}", cell_reference(sheet_.name, column, row), what));
  }

  void start_row(const XML_Char* r) {
    in_row_ = true;
    std::uint32_t number = last_row_ + 1;
    if (r != nullptr) {
      const std::string_view text(r);
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (error != std::errc() || end != text.data() + text.size()) number = 0;
    }
    if (number == 0 || number > kMaxRows) {
      problems_.add(file_, 0,
                    fmt::format("{}: {} is not a row number (1 to {})", Escaped{sheet_.name},
                                quote_text(r == nullptr ? "" : r), kMaxRows));
      number = last_row_ + 1;
    }
    last_row_ = number;
    last_column_ = -1;
    sheet_.rows.push_back({number, {}});
  }

  void start_cell(const XML_Char* r, const XML_Char* t) {
    in_cell_ = true;
    value_.clear();
    type_ = t == nullptr ? std::string_view("n") : std::string_view(t);
    SheetRow& row = sheet_.rows.back();
    std::uint32_t column = static_cast<std::uint32_t>(last_column_ + 1);
    if (r != nullptr) {
      const auto ref = parse_reference(r);
      if (!ref || ref->second != row.number) {
        problems_.add(file_, 0,
                      fmt::format("{}!{}: {} is not a cell reference of row {}",
                                  Escaped{sheet_.name}, row.number, quote_text(r), row.number));
        cell_ok_ = false;
        return;
      }
      column = ref->first;
    }
    if (column >= kMaxColumns) {
      problems_.add(file_, 0,
                    fmt::format("{}!{}: a cell past column XFD", Escaped{sheet_.name}, row.number));
      cell_ok_ = false;
      return;
    }
    column_ = column;
    last_column_ = column;
    cell_ok_ = true;
  }

  void end_cell() {
    in_cell_ = in_value_ = in_inline_ = false;
    if (!cell_ok_) return;
    SheetRow& row = sheet_.rows.back();
    Cell cell;
    cell.column = column_;
    if (type_ == "s") {
      std::size_t index = 0;
      const auto [end, error] =
          std::from_chars(value_.data(), value_.data() + value_.size(), index);
      if (value_.empty()) return;
      if (error != std::errc() || end != value_.data() + value_.size() || index >= shared_.size()) {
        report(column_, row.number,
               fmt::format("shared string {} does not exist (the workbook has {})",
                           quote_text(value_), shared_.size()));
        return;
      }
      cell.text = shared_[index];
    } else if (type_ == "inlineStr" || type_ == "str") {
      cell.text = texts_.keep(value_);
    } else if (type_ == "d") {
      // An ISO 8601 date, perhaps with a time: the date is what a column reads.
      cell.text = texts_.keep(std::string_view(value_).substr(0, value_.find('T')));
    } else if (type_ == "e") {
      cell.kind = CellKind::Error;
      cell.text = texts_.keep(value_);
    } else if (type_ == "b") {
      if (value_.empty()) return;
      if (value_ != "0" && value_ != "1") {
        report(column_, row.number,
               fmt::format("{} is not a boolean (0 or 1)", quote_text(value_)));
        return;
      }
      cell.kind = CellKind::Boolean;
      cell.number = value_ == "1" ? 1.0 : 0.0;
    } else if (type_ == "n") {
      if (value_.empty()) return;  // a formula without its cached value, or a styled blank
      double number = 0.0;
      const char* first = value_.data();
      const char* last = value_.data() + value_.size();
      if (*first == '+') ++first;
      const auto [end, error] = std::from_chars(first, last, number);
      if (error != std::errc() || end != last || !std::isfinite(number)) {
        report(column_, row.number, fmt::format("{} is not a number", quote_text(value_)));
        return;
      }
      cell.kind = CellKind::Number;
      cell.number = number;
    } else {
      report(column_, row.number, fmt::format("{} is not a type of cell", quote_text(type_)));
      return;
    }
    if (cell.kind == CellKind::Text && cell.text.empty()) return;
    row.cells.push_back(cell);
  }

  void add_merged(const XML_Char* ref) {
    if (ref == nullptr) return;
    const std::string_view text(ref);
    const auto colon = text.find(':');
    const auto first = parse_reference(text.substr(0, colon));
    const auto last =
        colon == std::string_view::npos ? first : parse_reference(text.substr(colon + 1));
    if (!first || !last || last->first < first->first || last->second < first->second) {
      problems_.add(file_, 0,
                    fmt::format("{}: {} is not a range of merged cells", Escaped{sheet_.name},
                                quote_text(text)));
      return;
    }
    merged.push_back({first->first, first->second, last->first, last->second});
  }

  Sheet& sheet_;
  const std::deque<std::string>& shared_;
  Workbook::TextStore& texts_;
  std::string_view file_;
  Problems& problems_;
  bool in_data_ = false, in_row_ = false, in_cell_ = false, in_value_ = false;
  bool in_inline_ = false, cell_ok_ = false;
  int phonetic_ = 0;
  std::uint32_t last_row_ = 0;
  std::int64_t last_column_ = -1;
  std::uint32_t column_ = 0;
  std::string type_;
  std::string value_;
};

// Cells in rows and columns as the sheet numbers them: sorted (a writer may put them out of
// order), and a cell given twice reported. The cells of merged ranges other than their first
// are dropped.
bool tidy(Sheet& sheet, std::vector<MergedRange>& merged, std::string_view file,
          Problems& problems) {
  const auto by_number = [](const SheetRow& a, const SheetRow& b) { return a.number < b.number; };
  if (!std::is_sorted(sheet.rows.begin(), sheet.rows.end(), by_number)) {
    std::stable_sort(sheet.rows.begin(), sheet.rows.end(), by_number);
  }
  bool ok = true;
  // Rows given twice are joined, their cells checked below.
  std::vector<SheetRow> rows;
  rows.reserve(sheet.rows.size());
  for (SheetRow& row : sheet.rows) {
    if (!rows.empty() && rows.back().number == row.number) {
      rows.back().cells.insert(rows.back().cells.end(), row.cells.begin(), row.cells.end());
    } else {
      rows.push_back(std::move(row));
    }
  }
  for (SheetRow& row : rows) {
    const auto by_column = [](const Cell& a, const Cell& b) { return a.column < b.column; };
    if (!std::is_sorted(row.cells.begin(), row.cells.end(), by_column)) {
      std::stable_sort(row.cells.begin(), row.cells.end(), by_column);
    }
    for (std::size_t i = 1; i < row.cells.size(); ++i) {
      if (row.cells[i].column == row.cells[i - 1].column) {
        problems.add(file, 0,
                     fmt::format("{}: two cells at one place",
                                 cell_reference(sheet.name, row.cells[i].column, row.number)));
        ok = false;
      }
    }
  }
  // Each range looks only at the rows it covers; a limit on the rows so visited keeps a
  // sheet of many huge ranges from costing their area.
  const std::uint64_t budget =
      16 * (static_cast<std::uint64_t>(rows.size()) + merged.size()) + 1024;
  std::uint64_t visited = 0;
  for (const MergedRange& range : merged) {
    auto row = std::lower_bound(rows.begin(), rows.end(), range.first_row,
                                [](const SheetRow& r, std::uint32_t n) { return r.number < n; });
    for (; row != rows.end() && row->number <= range.last_row; ++row) {
      if (++visited > budget) {
        problems.add(file, 0,
                     fmt::format("{}: its merged ranges cover more rows than it has many times "
                                 "over; refused",
                                 Escaped{sheet.name}));
        return false;
      }
      auto& cells = row->cells;
      cells.erase(std::remove_if(cells.begin(), cells.end(),
                                 [&](const Cell& cell) {
                                   return cell.column >= range.first_column &&
                                          cell.column <= range.last_column &&
                                          (cell.column != range.first_column ||
                                           row->number != range.first_row);
                                 }),
                  cells.end());
    }
  }
  sheet.rows = std::move(rows);
  return ok;
}

class XlsxWorkbook final : public Workbook {
 public:
  XlsxWorkbook(zip_t* archive, std::string_view file, const WorkbookLimits& limits)
      : archive_(archive), file_(file), limits_(limits) {}
  ~XlsxWorkbook() override { zip_discard(archive_); }
  XlsxWorkbook(const XlsxWorkbook&) = delete;
  XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

  bool open(Problems& problems) {
    std::map<std::string, Relationship> package;
    if (has_part("_rels/.rels") &&
        !parse("_rels/.rels", "_rels/.rels", RelsHandler("", package), problems)) {
      return false;
    }
    std::string workbook = "xl/workbook.xml";
    for (const auto& [id, relationship] : package) {
      if (relationship.type.ends_with("/officeDocument")) workbook = relationship.target;
    }
    if (!has_part(workbook)) {
      problems.add(file_, 0,
                   fmt::format("not an .xlsx workbook: it has no part {}", quote_text(workbook)));
      return false;
    }
    std::vector<SheetEntry> entries;
    if (!parse(workbook, workbook, WorkbookHandler(entries, date1904_), problems)) return false;
    std::map<std::string, Relationship> relationships;
    const std::string rels = rels_of(workbook);
    if (has_part(rels) &&
        !parse(rels, rels, RelsHandler(folder_of(workbook), relationships), problems)) {
      return false;
    }
    for (const auto& [id, relationship] : relationships) {
      if (relationship.type.ends_with("/sharedStrings") && has_part(relationship.target)) {
        if (!parse(relationship.target, relationship.target, SharedStringsHandler(shared_),
                   problems)) {
          return false;
        }
      }
    }
    for (const SheetEntry& entry : entries) {
      const auto found = relationships.find(entry.relationship);
      // A chart sheet or a dialog sheet is no table; only worksheets are offered.
      if (found == relationships.end() || !found->second.type.ends_with("/worksheet")) continue;
      names_.push_back(entry.name);
      parts_.push_back(found->second.target);
    }
    if (names_.empty()) {
      problems.add(file_, 0, "the workbook has no worksheets");
      return false;
    }
    return true;
  }

 protected:
  bool load(std::size_t index, Sheet& sheet, Problems& problems) override {
    sheet.name = names_[index];
    const std::string& part = parts_[index];
    if (!has_part(part)) {
      problems.add(file_, 0,
                   fmt::format("{}: its part {} is not in the archive", quote_text(sheet.name),
                               quote_text(part)));
      return false;
    }
    const std::uint64_t before = problems.count();
    SheetHandler handler(sheet, shared_, texts_, file_, problems);
    if (!parse(part, fmt::format("{} ({})", sheet.name, part), handler, problems)) return false;
    if (!tidy(sheet, handler.merged, file_, problems)) return false;
    return problems.count() == before;
  }

 private:
  bool has_part(const std::string& name) const {
    return zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE) >= 0;
  }

  // Inflates part `name` into `handler`, reporting under `label` (escaped: it holds names the
  // file chose); false after a problem.
  template <typename Handler>
  bool parse(const std::string& name, const std::string& label, Handler&& handler,
             Problems& problems) {
    return parse_part(name, label, handler, problems);
  }

  struct ParseState {
    XmlHandler* handler;
    XML_Parser parser;
    std::size_t depth = 0;
    std::size_t max_depth;
    std::string stopped;  // why the parse was stopped, if it was
  };

  static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<ParseState*>(data);
    if (++state->depth > state->max_depth) {
      state->stopped = fmt::format("XML nested more than {} levels deep", state->max_depth);
      XML_StopParser(state->parser, XML_FALSE);
      return;
    }
    state->handler->start(local_name(name), attributes);
  }
  static void XMLCALL on_end(void* data, const XML_Char* name) {
    auto* state = static_cast<ParseState*>(data);
    --state->depth;
    state->handler->end(local_name(name));
  }
  static void XMLCALL on_text(void* data, const XML_Char* text, int length) {
    auto* state = static_cast<ParseState*>(data);
    state->handler->text(std::string_view(text, static_cast<std::size_t>(length)));
  }
  static void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                 int) {
    auto* state = static_cast<ParseState*>(data);
    state->stopped = "a document type declaration, which a workbook's part never has";
    XML_StopParser(state->parser, XML_FALSE);
  }

  bool parse_part(const std::string& name, const std::string& label, XmlHandler& handler,
                  Problems& problems) {
    const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
    const auto limit_problem = [&] {
      problems.add(file_, 0,
                   fmt::format("{}: the workbook's parts inflate to more than {} bytes: refused "
                               "(a zip bomb, or a workbook larger than --max-input-size allows)",
                               Escaped{label}, limits_.max_uncompressed));
    };
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > limits_.max_uncompressed - inflated_) {
      limit_problem();
      return false;
    }
    zip_file_t* entry = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (entry == nullptr) {
      problems.add(file_, 0,
                   fmt::format("{}: cannot be read from the archive: {}", Escaped{label},
                               zip_strerror(archive_)));
      return false;
    }
    // Names are compared by their local part, so expat need not join them to their
    // namespaces' URIs (which costs a sheet of a million cells dearly).
    XML_Parser parser = XML_ParserCreate(nullptr);
    ParseState state{&handler, parser, 0, limits_.max_depth, {}};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    XML_SetStartDoctypeDeclHandler(parser, on_doctype);
    std::array<char, 1 << 16> buffer;
    bool ok = true;
    while (ok) {
      const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
      if (got < 0) {
        problems.add(file_, 0,
                     fmt::format("{}: damaged in the archive: {}", Escaped{label},
                                 zip_error_strerror(zip_file_get_error(entry))));
        ok = false;
        break;
      }
      const auto size = static_cast<std::uint64_t>(got);
      if (size > limits_.max_uncompressed - inflated_) {
        limit_problem();
        ok = false;
        break;
      }
      inflated_ += size;
      if (XML_Parse(parser, buffer.data(), static_cast<int>(got),
                    got == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
        const std::string why = state.stopped.empty()
                                    ? std::string(XML_ErrorString(XML_GetErrorCode(parser)))
                                    : state.stopped;
        problems.add(file_, 0,
                     fmt::format("{}: not a readable XML part: {} at line {}, column {}",
                                 Escaped{label}, why, XML_GetCurrentLineNumber(parser),
                                 XML_GetCurrentColumnNumber(parser) + 1));
        ok = false;
        break;
      }
      if (got == 0) break;
    }
    XML_ParserFree(parser);
    zip_fclose(entry);
    return ok;
  }

  zip_t* archive_;
  std::string file_;
  WorkbookLimits limits_;
  std::uint64_t inflated_ = 0;  // bytes inflated from every part so far
  std::deque<std::string> shared_;
  std::vector<std::string> parts_;  // per sheet
};

// ---------------------------------------------------------------------------------------
// .xls

// What FreeXL's refusal of a file says about it.
std::string_view freexl_reason(int error) {
  switch (error) {
    case FREEXL_INSUFFICIENT_MEMORY:
      return "not enough memory";
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return "the compound file holds no readable workbook stream";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
      return "its text is in a character set that cannot be read";
    default:
      return "the compound file is damaged";
  }
}

class XlsWorkbook final : public Workbook {
 public:
  explicit XlsWorkbook(std::string file) : file_(std::move(file)) {}
  ~XlsWorkbook() override {
    if (handle_ != nullptr) freexl_close(handle_);
    if (fd_ >= 0) close(fd_);
  }
  XlsWorkbook(const XlsWorkbook&) = delete;
  XlsWorkbook& operator=(const XlsWorkbook&) = delete;

  bool open(std::string_view text, Problems& problems) {
    fd_ = memfd_create("workbook.xls", MFD_CLOEXEC);
    if (fd_ < 0) {
      problems.add(
          file_, 0,
          fmt::format("cannot hold the .xls workbook to read it: {}", std::strerror(errno)));
      return false;
    }
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t wrote = write(fd_, text.data() + at, text.size() - at);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        problems.add(
            file_, 0,
            fmt::format("cannot hold the .xls workbook to read it: {}", std::strerror(errno)));
        return false;
      }
      at += static_cast<std::size_t>(wrote);
    }
    const std::string path = fmt::format("/proc/self/fd/{}", fd_);
    const int opened = freexl_open(path.c_str(), &handle_);
    if (opened != FREEXL_OK) {
      problems.add(file_, 0,
                   fmt::format("not a readable .xls workbook: {} (FreeXL error {})",
                               freexl_reason(opened), opened));
      return false;
    }
    unsigned int info = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED) {
      problems.add(file_, 0, "the .xls workbook is protected by a password");
      return false;
    }
    if (freexl_get_info(handle_, FREEXL_BIFF_DATEMODE, &info) == FREEXL_OK) {
      date1904_ = info == FREEXL_BIFF_DATEMODE_1904;
    }
    unsigned int count = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0) {
      problems.add(file_, 0, "the workbook has no worksheets");
      return false;
    }
    for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
      const char* name = nullptr;
      freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name);
      names_.emplace_back(name == nullptr ? "" : name);
    }
    return true;
  }

 protected:
  bool load(std::size_t index, Sheet& sheet, Problems& problems) override {
    sheet.name = names_[index];
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle_, &rows, &columns) != FREEXL_OK) {
      problems.add(file_, 0, fmt::format("{}: the sheet cannot be read", quote_text(sheet.name)));
      return false;
    }
    for (unsigned int r = 0; r < rows && r < kMaxRows; ++r) {
      SheetRow row{r + 1, {}};
      for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue value;
        if (freexl_get_cell_value(handle_, r, c, &value) != FREEXL_OK) {
          problems.add(
              file_, 0,
              fmt::format("{}: the cell cannot be read", cell_reference(sheet.name, c, r + 1)));
          return false;
        }
        Cell cell;
        cell.column = c;
        switch (value.type) {
          case FREEXL_CELL_NULL:
            continue;
          case FREEXL_CELL_INT:
            cell.kind = CellKind::Number;
            cell.number = value.value.int_value;
            break;
          case FREEXL_CELL_DOUBLE:
            cell.kind = CellKind::Number;
            cell.number = value.value.double_value;
            if (!std::isfinite(cell.number)) continue;
            break;
          default: {
            const std::string_view text =
                value.value.text_value == nullptr ? "" : value.value.text_value;
            // A date and time is read by its date.
            cell.text = texts_.keep(value.type == FREEXL_CELL_DATETIME ? text.substr(0, 10) : text);
            if (cell.text.empty()) continue;
          }
        }
        row.cells.push_back(cell);
      }
      if (!row.cells.empty()) sheet.rows.push_back(std::move(row));
    }
    return true;
  }

 private:
  std::string file_;
  int fd_ = -1;
  const void* handle_ = nullptr;
};

}  // namespace

WorkbookKind workbook_kind(std::string_view text) {
  if (text.starts_with(std::string_view("PK\x03\x04", 4))) return WorkbookKind::Xlsx;
  if (text.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return WorkbookKind::Xls;
  return WorkbookKind::None;
}

std::string column_letters(std::uint32_t column) {
  std::string letters;
  for (std::uint64_t n = std::uint64_t{column} + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters;
}

std::string cell_reference(std::string_view sheet, std::uint32_t column, std::uint32_t row) {
  return fmt::format("{}!{}{}", Escaped{sheet}, column_letters(column), row);
}

std::optional<Date> date_of_serial(double serial, bool date1904) {
  if (!(serial >= 0.0 && serial < 1e6)) return std::nullopt;
  const auto day = static_cast<std::int64_t>(std::floor(serial));
  std::int64_t days = 0;  // since 1970-01-01
  if (date1904) {
    days = days_from_civil(1904, 1, 1) + day;
  } else {
    if (day < 1 || day == 60) return std::nullopt;
    days = days_from_civil(1899, 12, day < 60 ? 31 : 30) + day;
  }
  const Date date = civil_from_days(days);
  if (date.year > 2199) return std::nullopt;
  return date;
}

std::string_view Workbook::TextStore::keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > size_ - used_) {
    size_ = std::max<std::size_t>(text.size(), std::size_t{1} << 20);
    blocks_.push_back(std::make_unique<char[]>(size_));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

const Sheet* Workbook::sheet(std::size_t index, Problems& problems) {
  if (sheets_.size() != names_.size()) {
    sheets_.resize(names_.size());
    failed_.resize(names_.size(), false);
  }
  if (index >= names_.size() || failed_[index]) return nullptr;
  if (!sheets_[index]) {
    auto sheet = std::make_unique<Sheet>();
    if (!load(index, *sheet, problems)) {
      failed_[index] = true;
      return nullptr;
    }
    sheets_[index] = std::move(sheet);
  }
  return sheets_[index].get();
}

std::unique_ptr<Workbook> Workbook::open(std::string_view text, std::string_view file,
                                         const WorkbookLimits& limits, Problems& problems) {
  if (workbook_kind(text) == WorkbookKind::Xls) {
    auto workbook = std::make_unique<XlsWorkbook>(std::string(file));
    if (!workbook->open(text, problems)) return nullptr;
    return workbook;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(text.data(), text.size(), 0, &error);
  zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    if (source != nullptr) zip_source_free(source);
    problems.add(file, 0,
                 fmt::format("not a readable .xlsx workbook: {}", zip_error_strerror(&error)));
    zip_error_fini(&error);
    return nullptr;
  }
  zip_error_fini(&error);
  auto workbook = std::make_unique<XlsxWorkbook>(archive, file, limits);
  if (!workbook->open(problems)) return nullptr;
  return workbook;
}

}  // namespace taxmirlon::formats
