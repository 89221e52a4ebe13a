#include "formats/workbook_writer.h"

#include <fmt/format.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "formats/values.h"

namespace taxmirlon::formats {
namespace {

// Excel's limit on the characters of a cell; the library counts bytes against it.
constexpr std::size_t kMostCellBytes = 32767;
// The widest a column is made, in characters: a long narration wraps the view otherwise.
constexpr std::size_t kWidestColumn = 60;

// Days from Excel's day 0 (1899-12-30 in the 1900 date system, counting its phantom
// 29 February 1900, which no date read here precedes) to `date`.
std::int64_t excel_serial(const Date& date) {
  // Days from 1970-01-01 by Howard Hinnant's days_from_civil.
  const int y = date.year - (date.month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (date.month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + date.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
  return days + 25569;  // 1970-01-01 is Excel's day 25569
}

// How many characters `text` shows: its UTF-8 lead bytes.
std::size_t shown_length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// The characters "#,##,##0.00" shows for `paise`.
std::size_t amount_length(std::int64_t paise) {
  std::uint64_t rupees =
      (paise < 0 ? 0 - static_cast<std::uint64_t>(paise) : static_cast<std::uint64_t>(paise)) / 100;
  std::size_t digits = 1;
  while (rupees >= 10) {
    rupees /= 10;
    ++digits;
  }
  const std::size_t commas = digits > 3 ? (digits - 2) / 2 : 0;  // 12,34,567
  return (paise < 0 ? 1 : 0) + digits + commas + 3;
}

// A printed header's text: "&" introduces a code there, so a literal one is doubled.
std::string header_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

std::string column_name(std::size_t column) {
  std::string name;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return name;
}

}  // namespace

SheetCell SheetCell::of_money(std::optional<pos_invoicing_engine::Money> amount) {
  if (!amount || !std::isfinite(*amount)) return blank();
  return of_paise(pos_invoicing_engine::to_paise_saturating(*amount));
}

SheetCell SheetCell::of_paise(std::optional<std::int64_t> paise) {
  if (!paise) return blank();
  return {Kind::kAmount, {}, *paise, 0, 0.0};
}

struct WorkbookWriter::State {
  lxw_workbook* workbook = nullptr;
  lxw_format* bold = nullptr;
  lxw_format* money = nullptr;
  lxw_format* date_format = nullptr;
  std::uint32_t sheet_rows = kSheetRows;
  std::string page_header;  // every sheet's printed header
  std::string failure;      // the first thing that went wrong; empty while nothing has

  // The sheet being written.
  lxw_worksheet* sheet = nullptr;
  std::string name;                  // of the list, without " (N)"
  std::vector<std::string> headers;  // empty for a sheet of figures
  std::vector<std::size_t> widths;   // characters, by column
  std::uint32_t next_row = 0;        // on `sheet`
  std::uint32_t part = 1;            // which sheet of the list

  void fail(std::string reason) {
    if (failure.empty()) failure = std::move(reason);
  }
  void check(lxw_error error, std::uint32_t row, std::size_t column) {
    if (error != LXW_NO_ERROR) {
      fail(fmt::format("{}!{}{}: {}", sheet_name(), column_name(column), row + 1,
                       lxw_strerror(error)));
    }
  }
  std::string sheet_name() const { return part == 1 ? name : fmt::format("{} ({})", name, part); }

  void open_sheet() {
    const std::string title = sheet_name();
    sheet = workbook_add_worksheet(workbook, title.c_str());
    next_row = 0;
    if (sheet == nullptr) {
      fail(fmt::format("cannot add the sheet '{}'", title));
      return;
    }
    if (!page_header.empty()) worksheet_set_header(sheet, page_header.c_str());
    if (headers.empty()) return;
    for (std::size_t c = 0; c < headers.size(); ++c) {
      write(SheetCell::of_text(headers[c]), c, bold);
    }
    next_row = 1;
  }

  // The widths, the frozen header and the filter of the sheet being written.
  void finish_sheet() {
    if (sheet == nullptr) return;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      const double width = static_cast<double>(std::min(widths[c], kWidestColumn) + 2);
      worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width,
                           nullptr);
    }
    if (!headers.empty()) {
      worksheet_freeze_panes(sheet, 1, 0);
      worksheet_autofilter(sheet, 0, 0, next_row - 1, static_cast<lxw_col_t>(headers.size() - 1));
    }
    sheet = nullptr;
  }

  void write(const SheetCell& cell, std::size_t column, lxw_format* format = nullptr) {
    const auto row = static_cast<lxw_row_t>(next_row);
    const auto col = static_cast<lxw_col_t>(column);
    if (widths.size() <= column) widths.resize(column + 1);
    std::size_t shown = 0;
    switch (cell.kind) {
      case SheetCell::Kind::kBlank:
        return;
      case SheetCell::Kind::kDate:
        if (const auto date = parse_date(cell.text)) {
          check(worksheet_write_number(sheet, row, col, static_cast<double>(excel_serial(*date)),
                                       date_format),
                row, column);
          shown = 10;
          break;
        }
        [[fallthrough]];
      case SheetCell::Kind::kText: {
        if (cell.text.size() > kMostCellBytes) {
          fail(fmt::format("{}!{}{}: a text of {} bytes, more than a cell holds ({})", sheet_name(),
                           column_name(column), row + 1, cell.text.size(), kMostCellBytes));
          return;
        }
        const std::string text(cell.text);
        check(worksheet_write_string(sheet, row, col, text.c_str(), format), row, column);
        shown = shown_length(cell.text);
        break;
      }
      case SheetCell::Kind::kAmount:
        // Whole paise over 100 is the double nearest the two-decimal text the reports print.
        check(
            worksheet_write_number(sheet, row, col, static_cast<double>(cell.paise) / 100.0, money),
            row, column);
        shown = amount_length(cell.paise);
        break;
      case SheetCell::Kind::kCount:
        check(worksheet_write_number(sheet, row, col, static_cast<double>(cell.count), nullptr),
              row, column);
        shown = fmt::formatted_size("{}", cell.count);
        break;
      case SheetCell::Kind::kNumber:
        if (!std::isfinite(cell.number)) return;  // no cell holds one
        check(worksheet_write_number(sheet, row, col, cell.number, nullptr), row, column);
        shown = fmt::formatted_size("{}", cell.number);
        break;
    }
    widths[column] = std::max(widths[column], shown);
  }
};

WorkbookWriter::WorkbookWriter(const std::string& path, const WorkbookProperties& properties,
                               std::uint32_t sheet_rows)
    : state_(std::make_unique<State>()) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;  // the parts of a list of a million rows pass 4 GiB unzipped
  state_->workbook = workbook_new_opt(path.c_str(), &options);
  state_->sheet_rows = std::max<std::uint32_t>(sheet_rows, 2);
  if (state_->workbook == nullptr) {
    state_->fail("cannot start the workbook (out of memory)");
    return;
  }
  State& s = *state_;
  s.bold = workbook_add_format(s.workbook);
  format_set_bold(s.bold);
  s.money = workbook_add_format(s.workbook);
  format_set_num_format(s.money, "#,##,##0.00");
  s.date_format = workbook_add_format(s.workbook);
  format_set_num_format(s.date_format, "dd-mm-yyyy");

  std::string subject = properties.taxpayer;
  if (!properties.period.empty()) {
    subject += fmt::format("{}period {}", subject.empty() ? "" : ", ", properties.period);
  }
  // The library copies the texts.
  lxw_doc_properties doc{};
  doc.title = const_cast<char*>(properties.title.c_str());
  doc.subject = const_cast<char*>(subject.c_str());
  doc.company = const_cast<char*>(properties.taxpayer.c_str());
  doc.keywords = const_cast<char*>(properties.period.c_str());
  workbook_set_properties(s.workbook, &doc);
  std::string page = properties.title;
  if (!subject.empty()) page += " - " + subject;
  page = header_text(page);
  // The library refuses a printed header past 255 characters; a sheet is as good without.
  if (page.size() <= 250) s.page_header = "&C" + page;
}

WorkbookWriter::~WorkbookWriter() {
  if (state_ && state_->workbook != nullptr) workbook_close(state_->workbook);
}

void WorkbookWriter::begin_figures(std::string_view name) {
  State& s = *state_;
  if (s.workbook == nullptr) return;
  s.finish_sheet();
  s.name = name;
  s.part = 1;
  s.headers.clear();
  s.widths.clear();
  s.open_sheet();
}

void WorkbookWriter::add_figure(std::string_view label, const SheetCell& value) {
  State& s = *state_;
  if (s.sheet == nullptr) return;
  s.write(SheetCell::of_text(label), 0, s.bold);
  s.write(value, 1);
  ++s.next_row;
}

void WorkbookWriter::begin_list(std::string_view name, std::span<const std::string_view> headers) {
  State& s = *state_;
  if (s.workbook == nullptr) return;
  s.finish_sheet();
  s.name = name;
  s.part = 1;
  s.headers.assign(headers.begin(), headers.end());
  s.widths.clear();
  for (const std::string_view header : headers) s.widths.push_back(shown_length(header));
  s.open_sheet();
}

void WorkbookWriter::add_row(std::span<const SheetCell> cells) {
  State& s = *state_;
  if (s.sheet == nullptr) return;
  if (s.next_row == s.sheet_rows) {
    // The sheet is full: the list goes on on the next, under the same header, with widths of
    // its own.
    s.finish_sheet();
    ++s.part;
    s.widths.clear();
    for (const std::string& header : s.headers) s.widths.push_back(shown_length(header));
    s.open_sheet();
    if (s.sheet == nullptr) return;
  }
  const std::size_t count = std::min(cells.size(), s.headers.size());
  for (std::size_t c = 0; c < count; ++c) s.write(cells[c], c);
  ++s.next_row;
}

std::optional<std::string> WorkbookWriter::close() {
  State& s = *state_;
  if (s.workbook == nullptr) return s.failure;
  s.finish_sheet();
  errno = 0;
  const lxw_error error = workbook_close(std::exchange(s.workbook, nullptr));
  const int system_error = errno;
  if (!s.failure.empty()) return s.failure;
  if (error == LXW_NO_ERROR) return std::nullopt;
  // The library's own words say what it was doing; the system's say why.
  if (system_error != 0) return std::string(std::strerror(system_error));
  return std::string(lxw_strerror(error));
}

}  // namespace taxmirlon::formats
