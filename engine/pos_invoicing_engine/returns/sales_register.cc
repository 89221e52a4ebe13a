#include "pos_invoicing_engine/returns/sales_register.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "pos_invoicing_engine/returns/gstin.h"

namespace pos_invoicing_engine::returns {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t negate_saturating(std::int64_t a) { return a == kMin ? kMax : -a; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of the decimal digits of `text`, all of which must be digits.
int digits_value(std::string_view text) {
  int value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value;
}

std::string_view supply_kind_name(SupplyKind kind) {
  switch (kind) {
    case SupplyKind::Taxable:
      return "Taxable";
    case SupplyKind::ZeroRated:
      return "ZeroRated";
    case SupplyKind::NilRated:
      return "NilRated";
    case SupplyKind::Exempt:
      return "Exempt";
    case SupplyKind::NonGst:
      return "NonGst";
  }
  return "";
}

SalesProblem make_problem(SalesProblemKind kind, std::uint64_t line_number, std::string_view field,
                          std::string found, std::uint64_t first_line_number = 0,
                          std::string expected = {}) {
  return SalesProblem{.kind = kind,
                      .line_number = line_number,
                      .field = field,
                      .found = std::move(found),
                      .first_line_number = first_line_number,
                      .expected = std::move(expected)};
}

// The key a document is found by: its type, then its number's bytes.
std::string document_key(const SalesLine& line) {
  std::string key;
  key.reserve(line.invoice_number.size() + 1);
  key += static_cast<char>(line.document_type);
  key += line.invoice_number;
  return key;
}

// The checks that concern one line alone.
void check_line(std::string_view supplier_gstin, const SalesLine& line,
                std::vector<SalesProblem>& problems) {
  const auto report = [&](SalesProblemKind kind, std::string_view field, std::string found) {
    problems.push_back(make_problem(kind, line.line_number, field, std::move(found)));
  };
  if (!line.customer_gstin.empty() && !gstin_check_character_valid(line.customer_gstin)) {
    report(SalesProblemKind::InvalidCustomerGstin, "customer_gstin", line.customer_gstin);
  }
  if (!is_state_code(line.place_of_supply)) {
    report(SalesProblemKind::InvalidPlaceOfSupply, "place_of_supply", line.place_of_supply);
  }
  if (!portal_date(line.invoice_date)) {
    report(SalesProblemKind::InvalidDate, "invoice_date", line.invoice_date);
  }
  const PaiseAmounts amounts = paise_amounts(line);
  const auto tax_head = [&](std::int64_t paise, std::string_view field) {
    if (paise != 0) report(SalesProblemKind::TaxHeadMismatch, field, format_money(rupees(paise)));
  };
  switch (line.supply_kind) {
    case SupplyKind::Taxable:
      if (is_inter_state(supplier_gstin, line.place_of_supply)) {
        tax_head(amounts.cgst, "cgst");
        tax_head(amounts.sgst, "sgst");
      } else {
        tax_head(amounts.igst, "igst");
      }
      break;
    case SupplyKind::ZeroRated:
      // Exports and supplies to SEZ units are inter-state whatever the place of supply.
      tax_head(amounts.cgst, "cgst");
      tax_head(amounts.sgst, "sgst");
      break;
    case SupplyKind::NilRated:
    case SupplyKind::Exempt:
    case SupplyKind::NonGst: {
      const std::pair<std::int64_t, std::string_view> heads[] = {{amounts.igst, "igst"},
                                                                 {amounts.cgst, "cgst"},
                                                                 {amounts.sgst, "sgst"},
                                                                 {amounts.cess, "cess"}};
      for (const auto& [paise, field] : heads) {
        if (paise != 0) {
          report(SalesProblemKind::TaxOnUntaxedSupply, field, format_money(rupees(paise)));
        }
      }
      break;
    }
  }
}

}  // namespace

PaiseAmounts& PaiseAmounts::operator+=(const PaiseAmounts& other) {
  taxable_value = add_paise(taxable_value, other.taxable_value);
  igst = add_paise(igst, other.igst);
  cgst = add_paise(cgst, other.cgst);
  sgst = add_paise(sgst, other.sgst);
  cess = add_paise(cess, other.cess);
  return *this;
}

PaiseAmounts PaiseAmounts::negated() const {
  return {negate_saturating(taxable_value), negate_saturating(igst), negate_saturating(cgst),
          negate_saturating(sgst), negate_saturating(cess)};
}

std::int64_t PaiseAmounts::value() const {
  std::int64_t sum = taxable_value;
  for (const std::int64_t head : {igst, cgst, sgst, cess}) sum = add_paise(sum, head);
  return sum;
}

PaiseAmounts paise_amounts(const SalesLine& line) {
  return {to_paise_saturating(line.taxable_value), to_paise_saturating(line.igst),
          to_paise_saturating(line.cgst), to_paise_saturating(line.sgst),
          to_paise_saturating(line.cess)};
}

PaiseAmounts signed_amounts(DocumentType type, const PaiseAmounts& amounts) {
  switch (type) {
    case DocumentType::Invoice:
    case DocumentType::DebitNote:
      return amounts;
    case DocumentType::CreditNote:
      return amounts.negated();
  }
  return amounts;
}

std::string_view state_of_gstin(std::string_view gstin) { return gstin.substr(0, 2); }

bool is_inter_state(std::string_view supplier_gstin, std::string_view place_of_supply) {
  return place_of_supply != state_of_gstin(supplier_gstin);
}

bool is_state_code(std::string_view code) {
  if (code.size() != 2 || !is_digit(code[0]) || !is_digit(code[1])) return false;
  const int value = digits_value(code);
  return (value >= 1 && value <= 38) || value == 96 || value == 97;
}

bool is_valid_document_number(std::string_view number) {
  if (number.empty() || number.size() > 16) return false;
  bool all_zeros = true;
  for (const char c : number) {
    const bool allowed =
        is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/' || c == '-';
    if (!allowed) return false;
    if (c != '0') all_zeros = false;
  }
  return !all_zeros;
}

std::optional<std::string> portal_date(std::string_view iso_date) {
  if (iso_date.size() != 10 || iso_date[4] != '-' || iso_date[7] != '-') return std::nullopt;
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (!is_digit(iso_date[i])) return std::nullopt;
  }
  const int year = digits_value(iso_date.substr(0, 4));
  const int month = digits_value(iso_date.substr(5, 2));
  const int day = digits_value(iso_date.substr(8, 2));
  if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > days) return std::nullopt;
  std::string portal;
  portal.reserve(10);
  portal.append(iso_date.substr(8, 2)).append("-");
  portal.append(iso_date.substr(5, 2)).append("-");
  portal.append(iso_date.substr(0, 4));
  return portal;
}

SalesDocuments group_documents(std::string_view supplier_gstin, std::span<const SalesLine> lines) {
  SalesDocuments result;
  std::vector<SalesProblem>& problems = result.problems;
  // Per document, whether a zero-rated and a taxable line have been seen, and whether the
  // mixture has been reported already.
  struct Kinds {
    bool zero_rated = false;
    bool taxable = false;
    bool reported = false;
  };
  std::vector<Kinds> kinds;
  std::unordered_map<std::string, std::size_t> index;
  index.reserve(lines.size());
  for (std::size_t position = 0; position < lines.size(); ++position) {
    const SalesLine& line = lines[position];
    check_line(supplier_gstin, line, problems);
    const auto [found, inserted] = index.try_emplace(document_key(line), result.documents.size());
    if (inserted) {
      result.documents.push_back(SalesDocument{.document_type = line.document_type,
                                               .number = line.invoice_number,
                                               .customer_gstin = line.customer_gstin,
                                               .place_of_supply = line.place_of_supply,
                                               .invoice_date = line.invoice_date,
                                               .line_number = line.line_number,
                                               .lines = {}});
      kinds.emplace_back();
      if (!is_valid_document_number(line.invoice_number)) {
        problems.push_back(make_problem(SalesProblemKind::InvalidDocumentNumber, line.line_number,
                                        "invoice_number", line.invoice_number));
      }
    }
    SalesDocument& document = result.documents[found->second];
    document.lines.push_back(position);
    const auto differs = [&](SalesProblemKind kind, std::string_view field,
                             const std::string& value, const std::string& expected) {
      if (value == expected) return;
      problems.push_back(
          make_problem(kind, line.line_number, field, value, document.line_number, expected));
    };
    differs(SalesProblemKind::CustomerDiffers, "customer_gstin", line.customer_gstin,
            document.customer_gstin);
    differs(SalesProblemKind::DateDiffers, "invoice_date", line.invoice_date,
            document.invoice_date);
    differs(SalesProblemKind::PlaceOfSupplyDiffers, "place_of_supply", line.place_of_supply,
            document.place_of_supply);

    Kinds& seen = kinds[found->second];
    if (line.supply_kind == SupplyKind::ZeroRated) seen.zero_rated = true;
    if (line.supply_kind == SupplyKind::Taxable) seen.taxable = true;
    if (seen.zero_rated && seen.taxable && !seen.reported) {
      seen.reported = true;
      problems.push_back(
          make_problem(SalesProblemKind::MixedZeroRatedAndTaxable, line.line_number, "supply_kind",
                       std::string(supply_kind_name(line.supply_kind)), document.line_number));
    }
  }
  std::stable_sort(problems.begin(), problems.end(),
                   [](const SalesProblem& a, const SalesProblem& b) {
                     if (a.line_number != b.line_number) return a.line_number < b.line_number;
                     return a.kind < b.kind;
                   });
  return result;
}

}  // namespace pos_invoicing_engine::returns
