#include "pos_invoicing_engine/returns/gstr1_file.h"

#include <algorithm>
#include <compare>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "pos_invoicing_engine/returns/return_period.h"

namespace pos_invoicing_engine::returns {
namespace {

// A rate in hundredths of a per cent, so that 18 and 18.000001 from two lines of a file
// land on one item and a rate is a key that compares exactly.
using RateKey = std::int64_t;

RateKey rate_key(double rate) { return round_to_int64_saturating(rate * 100.0); }

double rate_of(RateKey key) { return static_cast<double>(key) / 100.0; }

ItemDetail item_detail(RateKey rate, const PaiseAmounts& amounts) {
  return {.rt = rate_of(rate),
          .txval = rupees(amounts.taxable_value),
          .iamt = rupees(amounts.igst),
          .camt = rupees(amounts.cgst),
          .samt = rupees(amounts.sgst),
          .csamt = rupees(amounts.cess)};
}

bool is_note(DocumentType type) {
  switch (type) {
    case DocumentType::Invoice:
      return false;
    case DocumentType::CreditNote:
    case DocumentType::DebitNote:
      return true;
  }
  return false;
}

// The invoice type of a document to a registered customer: as the register states it, or
// for a zero-rated supply SEWP with IGST and SEWOP without, else R.
std::string invoice_type_code(InvoiceType stated, bool zero_rated, bool with_igst) {
  switch (stated) {
    case InvoiceType::Regular:
      return "R";
    case InvoiceType::SezWithPayment:
      return "SEWP";
    case InvoiceType::SezWithoutPayment:
      return "SEWOP";
    case InvoiceType::DeemedExport:
      return "DE";
    case InvoiceType::Unstated:
      break;
  }
  return zero_rated ? (with_igst ? "SEWP" : "SEWOP") : "R";
}

std::string note_type(DocumentType type) { return type == DocumentType::CreditNote ? "C" : "D"; }

// The nil table's kinds of supply, in the file's order.
enum NilKind : std::size_t { kInterB2b, kIntraB2b, kInterB2c, kIntraB2c, kNilKinds };
constexpr std::string_view kNilKindCodes[kNilKinds] = {"INTRB2B", "INTRAB2B", "INTRB2C",
                                                       "INTRAB2C"};

struct NilSums {
  bool present = false;
  std::int64_t nil = 0;
  std::int64_t exempt = 0;
  std::int64_t non_gst = 0;
};

struct HsnSums {
  std::int64_t quantity = 0;  // hundredths of a unit
  PaiseAmounts amounts;
  std::string description;  // the first one given
};
using HsnTable = std::map<std::tuple<std::string, std::string, RateKey>, HsnSums>;

std::vector<HsnRow> hsn_rows(const HsnTable& table) {
  std::vector<HsnRow> rows;
  rows.reserve(table.size());
  for (const auto& [key, sums] : table) {
    const auto& [hsn, uqc, rate] = key;
    const ItemDetail detail = item_detail(rate, sums.amounts);
    rows.push_back(HsnRow{.num = rows.size() + 1,
                          .hsn_sc = hsn,
                          .uqc = uqc,
                          .qty = rupees(sums.quantity),
                          .rt = detail.rt,
                          .txval = detail.txval,
                          .iamt = detail.iamt,
                          .camt = detail.camt,
                          .samt = detail.samt,
                          .csamt = detail.csamt,
                          .desc = sums.description});
  }
  return rows;
}

// Both tables as one: the rows of one key added, the first description kept.
HsnTable merged(HsnTable into, const HsnTable& from) {
  for (const auto& [key, sums] : from) {
    HsnSums& row = into[key];
    row.quantity = add_paise(row.quantity, sums.quantity);
    row.amounts += sums.amounts;
    if (row.description.empty()) row.description = sums.description;
  }
  return into;
}

// A service's code: a SAC, of chapter 99.
bool is_service(std::string_view hsn) { return hsn.starts_with("99"); }

// A document number split for its series: what precedes the trailing digits, and the
// trailing digits without their leading zeros.
struct SeriesNumber {
  std::string_view prefix;
  std::string_view digits;
};

SeriesNumber series_number(std::string_view number) {
  std::size_t start = number.size();
  while (start > 0 && number[start - 1] >= '0' && number[start - 1] <= '9') --start;
  std::size_t first_digit = start;
  while (first_digit < number.size() && number[first_digit] == '0') ++first_digit;
  return {number.substr(0, start), number.substr(first_digit)};
}

// Orders the numbers of one series by the value of their trailing digits (of any length),
// then by their text, so that "INV-9" comes before "INV-10" and "INV-09" before "INV-9".
bool series_less(std::string_view a, std::string_view b) {
  const std::string_view da = series_number(a).digits;
  const std::string_view db = series_number(b).digits;
  if (da.size() != db.size()) return da.size() < db.size();
  if (da != db) return da < db;
  return a < b;
}

std::vector<DocumentRange> document_ranges(const std::vector<std::string_view>& numbers) {
  std::map<std::string_view, std::vector<std::string_view>> series;
  for (const std::string_view number : numbers) {
    series[series_number(number).prefix].push_back(number);
  }
  std::vector<DocumentRange> ranges;
  for (const auto& [prefix, members] : series) {
    const auto [low, high] = std::minmax_element(members.begin(), members.end(), series_less);
    ranges.push_back(DocumentRange{.num = ranges.size() + 1,
                                   .from = std::string(*low),
                                   .to = std::string(*high),
                                   .totnum = members.size(),
                                   .cancel = 0,
                                   .net_issue = members.size()});
  }
  return ranges;
}

// Builds the file, one document at a time.
class Assembler {
 public:
  Assembler(std::string_view gstin, std::string_view period, std::span<const SalesLine> lines)
      : gstin_(gstin),
        lines_(lines),
        threshold_(to_paise_saturating(b2cl_threshold(period))),
        split_hsn_(hsn_split_by_customer(period)) {
    file_.gstin = std::string(gstin);
    file_.fp = std::string(period);
  }

  Gstr1File build() {
    SalesDocuments grouped = group_documents(gstin_, lines_);
    file_.documents.reserve(grouped.documents.size());
    for (const SalesDocument& document : grouped.documents) add(document);
    finish(grouped.documents);
    file_.problems = std::move(grouped.problems);
    return std::move(file_);
  }

 private:
  void add(const SalesDocument& document) {
    const bool registered = !document.customer_gstin.empty();
    const bool inter_state = is_inter_state(gstin_, document.place_of_supply);
    const DocumentType type = document.document_type;

    // The document's items per rate, its value, and its untaxed lines.
    std::vector<std::pair<RateKey, PaiseAmounts>> items;
    std::int64_t value = 0;
    bool zero_rated = false;
    HsnTable& hsn = registered ? hsn_b2b_ : hsn_b2c_;
    NilSums& nil = nil_[registered ? (inter_state ? kInterB2b : kIntraB2b)
                                   : (inter_state ? kInterB2c : kIntraB2c)];
    for (const std::size_t position : document.lines) {
      const SalesLine& line = lines_[position];
      const PaiseAmounts amounts = paise_amounts(line);
      const PaiseAmounts net = signed_amounts(type, amounts);
      value = add_paise(value, amounts.value());
      const RateKey rate = rate_key(line.rate);
      switch (line.supply_kind) {
        case SupplyKind::ZeroRated:
          zero_rated = true;
          [[fallthrough]];
        case SupplyKind::Taxable: {
          auto item = std::find_if(items.begin(), items.end(),
                                   [&](const auto& entry) { return entry.first == rate; });
          if (item == items.end()) item = items.insert(items.end(), {rate, PaiseAmounts{}});
          item->second += amounts;
          break;
        }
        case SupplyKind::NilRated:
          nil.present = true;
          nil.nil = add_paise(nil.nil, net.taxable_value);
          break;
        case SupplyKind::Exempt:
          nil.present = true;
          nil.exempt = add_paise(nil.exempt, net.taxable_value);
          break;
        case SupplyKind::NonGst:
          nil.present = true;
          nil.non_gst = add_paise(nil.non_gst, net.taxable_value);
          break;
      }
      if (line.supply_kind != SupplyKind::NonGst) {
        // A service is measured in no unit: the tool takes "NA" and no quantity.
        const bool service = is_service(line.hsn);
        HsnSums& sums = hsn[{line.hsn, service ? std::string("NA") : line.uqc, rate}];
        // Quantities are netted as amounts are, in hundredths of a unit.
        const PaiseAmounts quantity{service ? 0 : round_to_int64_saturating(line.quantity * 100.0),
                                    0, 0, 0, 0};
        sums.quantity = add_paise(sums.quantity, signed_amounts(type, quantity).taxable_value);
        sums.amounts += net;
        if (sums.description.empty()) sums.description = line.description;
      }
    }
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Item> itms;
    PaiseAmounts item_total;
    for (const auto& [rate, amounts] : items) {
      itms.push_back(Item{.num = itms.size() + 1, .itm_det = item_detail(rate, amounts)});
      item_total += amounts;
    }
    const bool with_igst = item_total.igst != 0;

    const std::string date = portal_date(document.invoice_date).value_or(document.invoice_date);
    const Gstr1Section section = [&] {
      if (items.empty()) return Gstr1Section::Nil;
      if (registered) return is_note(type) ? Gstr1Section::Cdnr : Gstr1Section::B2b;
      if (zero_rated) return is_note(type) ? Gstr1Section::Cdnur : Gstr1Section::Exp;
      if (inter_state && value > threshold_) {
        return is_note(type) ? Gstr1Section::Cdnur : Gstr1Section::B2cl;
      }
      return Gstr1Section::B2cs;
    }();
    // What the register states of the document, on its first line.
    const SalesLine& first = lines_[document.lines.front()];
    const std::string registered_type =
        invoice_type_code(first.invoice_type, zero_rated, with_igst);
    const std::string reverse_charge = first.reverse_charge ? "Y" : "N";
    switch (section) {
      case Gstr1Section::B2b:
        b2b_[document.customer_gstin].push_back(B2bInvoice{.inum = document.number,
                                                           .idt = date,
                                                           .val = rupees(value),
                                                           .pos = document.place_of_supply,
                                                           .rchrg = reverse_charge,
                                                           .inv_typ = registered_type,
                                                           .itms = std::move(itms),
                                                           .etin = first.ecommerce_gstin});
        break;
      case Gstr1Section::B2cl:
        b2cl_[document.place_of_supply].push_back(B2clInvoice{.inum = document.number,
                                                              .idt = date,
                                                              .val = rupees(value),
                                                              .itms = std::move(itms),
                                                              .etin = first.ecommerce_gstin});
        break;
      case Gstr1Section::B2cs:
        for (const auto& [rate, amounts] : items) {
          b2cs_[{document.place_of_supply, inter_state ? "INTER" : "INTRA", rate,
                 first.ecommerce_gstin}] += signed_amounts(type, amounts);
        }
        break;
      case Gstr1Section::Cdnr:
        cdnr_[document.customer_gstin].push_back(CdnrNote{.ntty = note_type(type),
                                                          .nt_num = document.number,
                                                          .nt_dt = date,
                                                          .val = rupees(value),
                                                          .pos = document.place_of_supply,
                                                          .rchrg = reverse_charge,
                                                          .inv_typ = registered_type,
                                                          .itms = std::move(itms)});
        break;
      case Gstr1Section::Cdnur:
        file_.cdnur.push_back(
            CdnurNote{.typ = zero_rated ? (with_igst ? "EXPWP" : "EXPWOP") : "B2CL",
                      .ntty = note_type(type),
                      .nt_num = document.number,
                      .nt_dt = date,
                      .val = rupees(value),
                      .pos = document.place_of_supply,
                      .itms = std::move(itms)});
        break;
      case Gstr1Section::Exp:
        (with_igst ? exports_with_igst_ : exports_without_igst_)
            .push_back(ExportInvoice{
                .inum = document.number,
                .idt = date,
                .val = rupees(value),
                .itms = std::move(itms),
                .sbpcode = first.shipping_bill_port,
                .sbnum = first.shipping_bill_number,
                .sbdt = portal_date(first.shipping_bill_date).value_or(first.shipping_bill_date)});
        break;
      case Gstr1Section::Nil:
        break;
    }
    file_.documents.push_back(DocumentPlacement{.document_type = type,
                                                .number = document.number,
                                                .section = section,
                                                .value = rupees(value),
                                                .line_number = document.line_number});
  }

  void finish(const std::vector<SalesDocument>& documents) {
    for (auto& [ctin, invoices] : b2b_) {
      file_.b2b.push_back(B2bCustomer{.ctin = ctin, .inv = std::move(invoices)});
    }
    for (auto& [pos, invoices] : b2cl_) {
      file_.b2cl.push_back(B2clPlace{.pos = pos, .inv = std::move(invoices)});
    }
    for (const auto& [key, amounts] : b2cs_) {
      const auto& [pos, supply_type, rate, etin] = key;
      const ItemDetail detail = item_detail(rate, amounts);
      file_.b2cs.push_back(B2csRow{.sply_ty = supply_type,
                                   .pos = pos,
                                   .typ = etin.empty() ? "OE" : "E",
                                   .rt = detail.rt,
                                   .txval = detail.txval,
                                   .iamt = detail.iamt,
                                   .camt = detail.camt,
                                   .samt = detail.samt,
                                   .csamt = detail.csamt,
                                   .etin = etin});
    }
    for (auto& [ctin, notes] : cdnr_) {
      file_.cdnr.push_back(CdnrCustomer{.ctin = ctin, .nt = std::move(notes)});
    }
    if (!exports_with_igst_.empty()) {
      file_.exp.push_back(ExportGroup{.exp_typ = "WPAY", .inv = std::move(exports_with_igst_)});
    }
    if (!exports_without_igst_.empty()) {
      file_.exp.push_back(ExportGroup{.exp_typ = "WOPAY", .inv = std::move(exports_without_igst_)});
    }
    for (std::size_t kind = 0; kind < kNilKinds; ++kind) {
      const NilSums& sums = nil_[kind];
      if (!sums.present) continue;
      file_.nil.push_back(NilRow{.sply_ty = std::string(kNilKindCodes[kind]),
                                 .nil_amt = rupees(sums.nil),
                                 .expt_amt = rupees(sums.exempt),
                                 .ngsup_amt = rupees(sums.non_gst)});
    }
    if (split_hsn_) {
      file_.hsn.hsn_b2b = hsn_rows(hsn_b2b_);
      file_.hsn.hsn_b2c = hsn_rows(hsn_b2c_);
    } else {
      file_.hsn.data = hsn_rows(merged(hsn_b2b_, hsn_b2c_));
    }

    const std::pair<DocumentType, std::string_view> kinds[] = {
        {DocumentType::Invoice, "Invoices for outward supply"},
        {DocumentType::DebitNote, "Debit Note"},
        {DocumentType::CreditNote, "Credit Note"}};
    for (const auto& [type, description] : kinds) {
      std::vector<std::string_view> numbers;
      for (const SalesDocument& document : documents) {
        if (document.document_type == type) numbers.push_back(document.number);
      }
      if (numbers.empty()) continue;
      const std::uint64_t doc_num = type == DocumentType::Invoice     ? kDocIssueInvoices
                                    : type == DocumentType::DebitNote ? kDocIssueDebitNotes
                                                                      : kDocIssueCreditNotes;
      file_.doc_issue.push_back(DocumentIssue{.doc_num = doc_num,
                                              .doc_typ = std::string(description),
                                              .docs = document_ranges(numbers)});
    }
  }

  std::string_view gstin_;
  std::span<const SalesLine> lines_;
  std::int64_t threshold_;  // paise
  bool split_hsn_;
  Gstr1File file_;
  std::map<std::string, std::vector<B2bInvoice>> b2b_;
  std::map<std::string, std::vector<B2clInvoice>> b2cl_;
  // By place, supply type, rate and e-commerce operator (none for most).
  std::map<std::tuple<std::string, std::string, RateKey, std::string>, PaiseAmounts> b2cs_;
  std::map<std::string, std::vector<CdnrNote>> cdnr_;
  std::vector<ExportInvoice> exports_with_igst_;
  std::vector<ExportInvoice> exports_without_igst_;
  NilSums nil_[kNilKinds];
  HsnTable hsn_b2b_;
  HsnTable hsn_b2c_;
};

}  // namespace

bool hsn_split_by_customer(std::string_view period) {
  if (period.size() != 6 ||
      !std::all_of(period.begin(), period.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  const int month = (period[0] - '0') * 10 + (period[1] - '0');
  int year = 0;
  for (const char c : period.substr(2)) year = year * 10 + (c - '0');
  return year * 100 + month >= 202505;
}

Money b2cl_threshold(std::string_view period) {
  constexpr Money kSinceAugust2024 = 100000.0;
  constexpr Money kBefore = 250000.0;
  if (period.size() != 6 ||
      !std::all_of(period.begin(), period.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return kSinceAugust2024;
  }
  const int month = (period[0] - '0') * 10 + (period[1] - '0');
  int year = 0;
  for (const char c : period.substr(2)) year = year * 10 + (c - '0');
  if (month < 1 || month > 12) return kSinceAugust2024;
  return year * 100 + month < 202408 ? kBefore : kSinceAugust2024;
}

Gstr1File build_gstr1(std::string_view gstin, std::string_view period,
                      std::span<const SalesLine> lines) {
  return Assembler(gstin, period, lines).build();
}

PeriodDates check_period_dates(std::string_view gstin, std::string_view period,
                               std::span<const SalesLine> lines) {
  PeriodDates dates;
  for (const SalesDocument& document : group_documents(gstin, lines).documents) {
    // A date that is not one is a problem of its own (InvalidDate).
    if (!portal_date(document.invoice_date)) continue;
    const auto order = compare_with_period(document.invoice_date, period);
    if (!order) continue;
    if (*order == std::strong_ordering::greater) {
      dates.problems.push_back(SalesProblem{.kind = SalesProblemKind::DateAfterPeriod,
                                            .line_number = document.line_number,
                                            .field = "invoice_date",
                                            .found = document.invoice_date,
                                            .expected = std::string(period)});
    } else if (*order == std::strong_ordering::less) {
      ++dates.documents_before;
    }
  }
  return dates;
}

std::vector<ReturnEntry> return_entries(const Gstr1File& file) {
  std::vector<ReturnEntry> entries;
  entries.reserve(file.documents.size());
  for (const DocumentPlacement& document : file.documents) {
    const bool credit = document.document_type == DocumentType::CreditNote;
    entries.push_back(ReturnEntry{.invoice_number = document.number,
                                  .invoice_value = credit ? -document.value : document.value});
  }
  return entries;
}

}  // namespace pos_invoicing_engine::returns
