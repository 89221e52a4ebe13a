#include "main/reconcile_report.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "formats/problems.h"
#include "formats/writers.h"
#include "main/reconcile_command.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_reconciliation.h"
#include "pos_invoicing_engine/money.h"

namespace taxmirlon {
namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using formats::Escaped;
using pos_invoicing_engine::format_money;
using reconciler::ReconciliationResult;
using reconciler::ReconciliationSummary;

constexpr std::string_view kRupee = "\xE2\x82\xB9";

// "+₹0.40", "-₹12.05": a difference in paise as rupees with its sign.
std::string signed_rupees(std::int64_t paise) {
  const char sign = paise < 0 ? '-' : '+';
  const std::uint64_t magnitude =
      paise < 0 ? 0 - static_cast<std::uint64_t>(paise) : static_cast<std::uint64_t>(paise);
  return fmt::format("{}{}{}.{:02}", sign, kRupee, magnitude / 100, magnitude % 100);
}

// The ITC of a result that the books did not avail, as its summary counts it (nothing
// for a result without books amounts).
std::optional<pos_invoicing_engine::Money> not_availed_of(const ReconciliationResult& result) {
  if (!result.books_tax) return std::nullopt;
  return reconciler::itc_of(result).not_availed != 0.0 ? result.itc_not_availed : 0.0;
}

// The variant's name alone, without a mismatch's payload.
std::string_view status_name(const reconciler::MatchStatus& status) {
  static constexpr std::string_view kNames[] = {"ExactMatch", "ValueMismatch", "MissingInGstr2b",
                                                "MissingInPurchaseBooks"};
  static_assert(std::size(kNames) == std::variant_size_v<reconciler::MatchStatus>);
  return kNames[status.index()];
}

}  // namespace

struct SupplierStatuses {
  // By normalised supplier GSTIN: the status of the supplier's first document that has one.
  std::unordered_map<std::string, reconciler::SupplierReturnStatus> by_gstin;

  explicit SupplierStatuses(std::span<const reconciler::Gstr2bEntry> lines) {
    for (const reconciler::Gstr2bEntry& line : lines) {
      if (line.supplier_status == reconciler::SupplierReturnStatus{}) continue;
      by_gstin.try_emplace(reconciler::normalize_key_part(line.supplier_gstin),
                           line.supplier_status);
    }
  }

  reconciler::SupplierReturnStatus of(std::string_view gstin) const {
    const auto it = by_gstin.find(reconciler::normalize_key_part(gstin));
    return it == by_gstin.end() ? reconciler::SupplierReturnStatus{} : it->second;
  }

  // A result's: its line's, or, without one, its supplier's.
  reconciler::SupplierReturnStatus of(const ReconciliationResult& result,
                                      const reconciler::ResultSources* sources,
                                      const ReconciledLists& lists) const {
    if (sources != nullptr && sources->line < lists.gstr2b.size()) {
      const reconciler::Gstr2bEntry& line = lists.gstr2b[sources->line];
      if (line.supplier_status != reconciler::SupplierReturnStatus{}) return line.supplier_status;
    }
    return of(result.supplier_gstin);
  }
};

namespace {

// " | GSTR-1: filed | GSTR-3B: not filed | Cancelled: 2026-10-31", as far as it is known.
std::string filing_text(const reconciler::SupplierReturnStatus& filing) {
  const auto status = [](reconciler::FilingStatus s) -> std::string_view {
    switch (s) {
      case reconciler::FilingStatus::Filed:
        return "filed";
      case reconciler::FilingStatus::NotFiled:
        return "not filed";
      case reconciler::FilingStatus::Unknown:
        break;
    }
    return "unknown";
  };
  std::string text = fmt::format(" | GSTR-1: {}", status(filing.gstr1));
  if (filing.gstr1_filed_on != 0) {
    text += fmt::format(" on {}", reconciler::filing_date_text(filing.gstr1_filed_on));
  }
  text += fmt::format(" | GSTR-3B: {}", status(filing.gstr3b));
  if (filing.cancelled_on != 0) {
    text += fmt::format(" | Cancelled: {}", reconciler::filing_date_text(filing.cancelled_on));
  }
  return text;
}

void write_filing_json(formats::JsonWriter& json, const reconciler::SupplierReturnStatus& filing) {
  const auto flag = [&json](std::string_view key, reconciler::FilingStatus status) {
    json.key(key);
    switch (status) {
      case reconciler::FilingStatus::Filed:
        json.boolean(true);
        return;
      case reconciler::FilingStatus::NotFiled:
        json.boolean(false);
        return;
      case reconciler::FilingStatus::Unknown:
        break;
    }
    json.null();
  };
  const auto date = [&json](std::string_view key, std::uint32_t day) {
    json.key(key);
    if (day == 0) {
      json.null();
    } else {
      json.string(reconciler::filing_date_text(day));
    }
  };
  flag("gstr1_filed", filing.gstr1);
  date("gstr1_filed_on", filing.gstr1_filed_on);
  flag("gstr3b_filed", filing.gstr3b);
  date("cancelled_on", filing.cancelled_on);
}

// What a report prints beside result `i`, viewed in the lists it came from.
struct ResultTexts {
  std::string_view gstr2b_invoice_number;
  std::string_view gstr2b_invoice_date;
  std::string_view supplier_name;
  std::string_view invoice_date;
  std::string_view voucher_number;
  std::string_view ims_status;        // one letter, or empty
  std::string_view statement_reason;  // the line's rsn
};

ResultTexts texts_of(const ReconciliationResult& result, const reconciler::ResultSources* sources,
                     const ReconciledLists& lists) {
  ResultTexts texts;
  if (sources == nullptr) {
    texts.gstr2b_invoice_number = result.gstr2b_invoice_number;
    return texts;
  }
  if (sources->line < lists.gstr2b.size()) {
    const reconciler::Gstr2bEntry& line = lists.gstr2b[sources->line];
    texts.gstr2b_invoice_number = line.invoice_number;
    texts.gstr2b_invoice_date = line.invoice_date;
    texts.supplier_name = line.supplier_name;
    if (line.ims_status != '\0') texts.ims_status = std::string_view(&line.ims_status, 1);
    texts.statement_reason = reconciler::statement_reason_of(line);
  }
  if (sources->entry < lists.bookings.size()) {
    const reconciler::PurchaseRegisterEntry& entry = lists.bookings[sources->entry];
    texts.invoice_date = entry.invoice_date;
    texts.voucher_number = entry.voucher_number;
  }
  return texts;
}

ResultTexts texts_of(const ReconciliationSummary& summary, const ReconciledLists& lists,
                     std::size_t i) {
  return texts_of(summary.results[i], i < summary.sources.size() ? &summary.sources[i] : nullptr,
                  lists);
}

// The list an accountant works through: every supplier, the most credit at risk first.
void write_supplier_text(std::ostream& out, const ReconciliationSummary& summary,
                         const ReconciledLists& lists, bool full_rules,
                         const SupplierStatuses* filings, bool rejected_in_ims) {
  const auto suppliers = reconciler::summarise_by_supplier(summary, lists.gstr2b);
  fmt::print(out, " Suppliers by At-Risk ITC: {}\n", suppliers.size());
  for (const reconciler::SupplierReconciliation& s : suppliers) {
    fmt::print(out,
               "   {}{}{} | At-Risk ITC: INR {} | Claimable ITC: INR {} | ITC Not Available: INR "
               "{} | Matched: {} | Mismatched: {} | Missing in GSTR-2B: {} | Missing in "
               "Purchase: {}",
               Escaped{s.supplier_gstin}, s.supplier_name.empty() ? "" : " ",
               Escaped{s.supplier_name}, format_money(s.at_risk_itc), format_money(s.claimable_itc),
               format_money(s.itc_not_available), s.exact_match_count, s.value_mismatch_count,
               s.missing_in_gstr2b_count, s.missing_in_purchase_books_count);
    if (rejected_in_ims) fmt::print(out, " | Rejected in IMS: {}", s.rejected_in_ims_count);
    if (full_rules) fmt::print(out, " | Suggestions: {}", s.suggestion_count);
    if (filings != nullptr) out << filing_text(filings->of(s.supplier_gstin));
    out << '\n';
  }
}

// The results counted by each field that differs, in the fixed order.
void write_differences_text(std::ostream& out, const ReconciliationSummary& summary) {
  std::array<std::uint64_t, reconciler::kDifferenceCount> counts{};
  std::uint64_t differing = 0;
  for (const ReconciliationResult& result : summary.results) {
    if (result.differences != 0) ++differing;
    for (std::size_t d = 0; d < counts.size(); ++d) {
      if ((result.differences & (1U << d)) != 0) ++counts[d];
    }
  }
  fmt::print(out, " Differences            : {} Results\n", differing);
  for (std::size_t d = 0; d < counts.size(); ++d) {
    fmt::print(out, "   {}: {}\n",
               reconciler::difference_name(static_cast<reconciler::Difference>(d)), counts[d]);
  }
}

void write_supplier_json(formats::JsonWriter& json, const ReconciliationSummary& summary,
                         const ReconciledLists& lists, bool full_rules,
                         const SupplierStatuses* filings, bool rejected_in_ims) {
  json.key("suppliers").begin_array();
  for (const reconciler::SupplierReconciliation& s :
       reconciler::summarise_by_supplier(summary, lists.gstr2b)) {
    json.begin_object();
    json.key("supplier_gstin").string(s.supplier_gstin);
    json.key("supplier_name").string(s.supplier_name);
    json.key("at_risk_itc").money(s.at_risk_itc);
    json.key("claimable_itc").money(s.claimable_itc);
    json.key("itc_not_available").money(s.itc_not_available);
    json.key("exact_match_count").number(s.exact_match_count);
    json.key("value_mismatch_count").number(s.value_mismatch_count);
    json.key("missing_in_gstr2b_count").number(s.missing_in_gstr2b_count);
    json.key("missing_in_purchase_books_count").number(s.missing_in_purchase_books_count);
    if (full_rules) json.key("suggestion_count").number(s.suggestion_count);
    if (filings != nullptr) write_filing_json(json, filings->of(s.supplier_gstin));
    if (rejected_in_ims) json.key("rejected_in_ims_count").number(s.rejected_in_ims_count);
    json.end_object();
  }
  json.end_array();
}

// The ITC to reverse, by supplier: under the summary's figures, when the downloads list any.
void write_itc_reversal_text(std::ostream& out, const reconciler::ItcReversal& reversal) {
  fmt::print(out, " ITC to Reverse         : {} Documents (INR {}, not matched)\n",
             reversal.document_count, format_money(reversal.itc));
  for (const reconciler::SupplierItcReversal& s : reversal.suppliers) {
    fmt::print(out, "   {}{}{} | ITC to Reverse: INR {} | Documents: {}\n",
               Escaped{s.supplier_gstin}, s.supplier_name.empty() ? "" : " ",
               Escaped{s.supplier_name}, format_money(s.itc), s.document_count);
  }
}

void write_itc_reversal_json(formats::JsonWriter& json, const reconciler::ItcReversal& reversal) {
  json.key("itc_reversal").begin_array();
  for (const reconciler::SupplierItcReversal& s : reversal.suppliers) {
    json.begin_object();
    json.key("supplier_gstin").string(s.supplier_gstin);
    json.key("supplier_name").string(s.supplier_name);
    json.key("document_count").number(s.document_count);
    json.key("itc_to_reverse").money(s.itc);
    json.end_object();
  }
  json.end_array();
}

}  // namespace

std::string reason_of(const ReconciliationResult& result) {
  std::string reason;
  const auto add = [&reason](std::string_view part) {
    if (!reason.empty()) reason += "; ";
    reason += part;
  };
  if (result.paired_by == reconciler::PairedBy::LooseNumber) {
    add("matched after number normalisation");
  }
  if (result.within_tolerance) {
    if (result.tolerated_diff_taxable != 0) {
      add(fmt::format("taxable {} within tolerance", signed_rupees(result.tolerated_diff_taxable)));
    }
    if (result.tolerated_diff_tax != 0) {
      add(fmt::format("tax {} within tolerance", signed_rupees(result.tolerated_diff_tax)));
    }
  }
  if (!result.itc_available) add("ITC not available on this document (itcavl N)");
  if (const auto not_availed = not_availed_of(result); not_availed && *not_availed != 0.0) {
    add(fmt::format("ITC not availed in the books: INR {}", format_money(*not_availed)));
  }
  if (result.ambiguous_candidates == 1) {
    add("its one loose-number candidate has others too: left unmatched");
  } else if (result.ambiguous_candidates > 1) {
    add(fmt::format("{} candidates by loose number: left unmatched", result.ambiguous_candidates));
  }
  if (!result.notes.empty()) add(result.notes);
  return reason;
}

void write_reconcile_text(std::ostream& out, const ReconcileRun& run,
                          const ReconciliationSummary& summary, const ReconciledLists& lists) {
  const bool gstr2a = run.statement == formats::StatementKind::Gstr2a;
  fmt::print(out, "\n⚡ Executing 1-Second {} vs Purchase Book Reconciliation...\n",
             formats::statement_name(run.statement));
  fmt::print(out,
             " Recipient GSTIN        : {}\n"
             " Return Period          : {}\n",
             Escaped{run.recipient_gstin}, Escaped{run.period});
  if (gstr2a) {
    fmt::print(out, " Statement              : {} ({} file{})\n",
               formats::statement_name(run.statement), run.gstr2b_files,
               run.gstr2b_files == 1 ? "" : "s");
  }
  fmt::print(out,
             " Total Records Audited  : {}\n"
             " Exact Matched Count    : {} (Claimable ITC: INR {}) ✅\n"
             " Missing in Purchase    : {} Entries ⚠️\n"
             " Missing in GSTR-2B     : {} Entries (At-Risk ITC: INR {}) ❌\n",
             summary.total_records, summary.exact_match_count, format_money(summary.claimable_itc),
             summary.missing_in_purchase_books_count, summary.missing_in_gstr2b_count,
             format_money(summary.at_risk_itc));
  fmt::print(out,
             " Value Mismatches       : {} Entries (in the At-Risk ITC)\n"
             " ITC Not Available      : {} Entries (INR {})\n"
             " Matched Within Tol.    : {} Entries (tolerance INR {})\n"
             " Matched Loosely        : {} Entries\n"
             " Ambiguous Numbers      : {} Entries (left unmatched)\n"
             " Rows Merged            : {} of {} register rows\n"
             " Superseded Documents   : {} (replaced by amendments)\n"
             " ISD Documents          : {} (tax INR {}, not matched)\n"
             " Import Documents       : {} (tax INR {}, not matched)\n",
             summary.value_mismatch_count, summary.itc_not_available_count,
             format_money(summary.itc_not_available), summary.within_tolerance_count,
             format_money(run.matching.tolerance), summary.loose_match_count,
             summary.ambiguous_count, run.merged_rows, run.register_rows, summary.superseded_count,
             summary.isd_count, format_money(summary.isd_tax), summary.import_count,
             format_money(summary.import_tax));
  if (run.availed_itc) {
    fmt::print(out, " ITC Not Availed        : {} Entries (INR {}, not availed in the books)\n",
               summary.itc_not_availed_count, format_money(summary.itc_not_availed));
  }
  if (run.rejected_in_ims) {
    fmt::print(out, " Rejected in IMS        : {} Entries (INR {}, in the At-Risk ITC)\n",
               summary.rejected_in_ims_count, format_money(summary.rejected_in_ims_itc));
  }
  if (run.itc_reversal.document_count > 0) write_itc_reversal_text(out, run.itc_reversal);
  const bool full_rules = run.matching.full_rules;
  std::optional<SupplierStatuses> filings;
  if (gstr2a) filings.emplace(lists.gstr2b);
  write_supplier_text(out, summary, lists, full_rules, filings ? &*filings : nullptr,
                      run.rejected_in_ims);
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    const ReconciliationResult& result = summary.results[i];
    fmt::print(out, " -> Invoice: {} | Supplier: {} | Status: {}", Escaped{result.invoice_number},
               Escaped{result.supplier_gstin}, result.match_status);
    if (result.document_type != reconciler::DocumentType::Invoice) {
      fmt::print(out, " | Type: {}", reconciler::document_type_name(result.document_type));
    }
    if (!result.gstr2b_invoice_number.empty()) {
      fmt::print(out, " | GSTR-2B: {}", Escaped{result.gstr2b_invoice_number});
    }
    const std::string reason = reason_of(result);
    if (!reason.empty()) fmt::print(out, " | {}", reason);
    if (!result.suggested_match.empty()) {
      fmt::print(out, " | suggested: {}", Escaped{result.suggested_match});
    }
    out << '\n';
  }
  if (full_rules) write_differences_text(out, summary);
}

namespace {

// The CSV rows of a batch of results, appended to `text`.
void append_csv_rows(std::string& text, const reconciler::ResultBatch& batch,
                     const ReconciledLists& lists, bool availed_itc, bool full_rules,
                     const SupplierStatuses* filings, bool ims_fields) {
  formats::CsvWriter csv(text);
  for (std::size_t i = 0; i < batch.results.size(); ++i) {
    const ReconciliationResult& result = batch.results[i];
    const reconciler::ResultSources* sources =
        i < batch.sources.size() ? &batch.sources[i] : nullptr;
    const ResultTexts texts = texts_of(result, sources, lists);
    const auto differences = reconciler::paise_differences(result);
    csv.plain(status_name(result.match_status))
        .plain(reconciler::document_type_name(result.document_type))
        .text(result.supplier_gstin)
        .text(texts.supplier_name)
        .text(result.invoice_number)
        .text(texts.gstr2b_invoice_number)
        .field(texts.invoice_date)
        .field(texts.gstr2b_invoice_date)
        .text(texts.voucher_number)
        .money(result.gstr2b_taxable_value)
        .money(result.books_taxable_value)
        .money(result.gstr2b_tax)
        .money(result.books_tax)
        .paise(differences ? std::optional(differences->taxable) : std::nullopt)
        .paise(differences ? std::optional(differences->tax) : std::nullopt)
        .plain(result.itc_available ? "true" : "false");
    if (availed_itc) csv.money(not_availed_of(result));
    csv.field(reason_of(result));
    if (full_rules) {
      csv.field(reconciler::difference_list(result.differences, ";")).text(result.suggested_match);
    }
    if (filings != nullptr) {
      const reconciler::SupplierReturnStatus filing = filings->of(result, sources, lists);
      csv.plain(reconciler::filing_flag(filing.gstr1))
          .plain(reconciler::filing_flag(filing.gstr3b))
          .plain(reconciler::filing_date_text(filing.gstr1_filed_on))
          .plain(reconciler::filing_date_text(filing.cancelled_on));
    }
    if (ims_fields) csv.plain(texts.ims_status).text(texts.statement_reason);
    csv.end_row();
  }
}

void write_text(std::ostream& out, const std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

ReconcileCsvReport::ReconcileCsvReport(std::ostream& out, const ReconciledLists& lists,
                                       bool availed_itc, bool full_rules, bool filing_status,
                                       bool ims_fields)
    : out_(out),
      lists_(lists),
      filings_(filing_status ? std::make_unique<const SupplierStatuses>(lists.gstr2b) : nullptr),
      availed_itc_(availed_itc),
      full_rules_(full_rules),
      ims_fields_(ims_fields) {
  formats::CsvWriter csv(out);
  for (const std::string_view name :
       {"status", "document_type", "supplier_gstin", "supplier_name", "invoice_number",
        "gstr2b_invoice_number", "invoice_date", "gstr2b_invoice_date", "voucher_number",
        "gstr2b_taxable_value", "books_taxable_value", "gstr2b_tax", "books_tax", "diff_taxable",
        "diff_tax", "itc_available"}) {
    csv.field(name);
  }
  if (availed_itc_) csv.field("itc_not_availed");
  csv.field("reason");
  if (full_rules_) csv.field("differences").field("suggested_match");
  if (filings_) {
    csv.field("supplier_gstr1_filed")
        .field("supplier_gstr3b_filed")
        .field("supplier_gstr1_filed_on")
        .field("supplier_cancelled_on");
  }
  if (ims_fields_) csv.field("ims_status").field("gstr2b_reason");
  csv.end_row();
  writer_ = std::thread([this] { write_pieces(); });
}

ReconcileCsvReport::~ReconcileCsvReport() { finish(); }

void ReconcileCsvReport::add(reconciler::ResultBatch& batch) {
  // Enough to keep both threads busy; more would only hold more rows in memory while the
  // file is slow.
  constexpr std::size_t kMostQueued = 2;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kMostQueued; });
  Piece piece;
  if (!spares_.empty()) {
    piece = std::move(spares_.back());
    spares_.pop_back();
  }
  std::swap(piece.batch.results, batch.results);
  std::swap(piece.batch.sources, batch.sources);
  if (unformatted_ > 0) {
    // The writer has a batch waiting already: format this one here meanwhile.
    lock.unlock();
    piece.text.clear();
    append_csv_rows(piece.text, piece.batch, lists_, availed_itc_, full_rules_, filings_.get(),
                    ims_fields_);
    piece.formatted = true;
    lock.lock();
  } else {
    piece.formatted = false;
    ++unformatted_;
  }
  queue_.push_back(std::move(piece));
  changed_.notify_all();
}

void ReconcileCsvReport::finish() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }
  writer_.join();
}

void ReconcileCsvReport::write_pieces() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || finished_; });
    if (queue_.empty()) return;
    Piece piece = std::move(queue_.front());
    queue_.pop_front();
    const bool format_here = !piece.formatted;
    if (format_here) --unformatted_;
    lock.unlock();
    if (format_here) {
      piece.text.clear();
      append_csv_rows(piece.text, piece.batch, lists_, availed_itc_, full_rules_, filings_.get(),
                      ims_fields_);
    }
    write_text(out_, piece.text);
    // The results go back as they are: the engine clears what it is handed, and so their
    // texts are freed by the thread that made them, which keeps malloc's arena to itself.
    lock.lock();
    spares_.push_back(std::move(piece));
    changed_.notify_all();
  }
}

void write_reconcile_json(std::ostream& out, const ReconcileRun& run,
                          const ReconciliationSummary& summary, const ReconciledLists& lists) {
  formats::JsonWriter json(out);
  json.begin_object();
  json.key("summary").begin_object();
  json.key("recipient_gstin").string(run.recipient_gstin);
  json.key("return_period").string(run.period);
  const bool gstr2a = run.statement == formats::StatementKind::Gstr2a;
  if (gstr2a) {
    json.key("statement").string(formats::statement_name(run.statement));
    json.key("gstr2a_files").number(run.gstr2b_files);
  } else {
    json.key("gstr2b_files").number(run.gstr2b_files);
  }
  json.key("register_rows").number(run.register_rows);
  json.key("merged_rows").number(run.merged_rows);
  json.key("tolerance").money(run.matching.tolerance);
  json.key("match_numbers").string(run.matching.loose_numbers ? "loose" : "exact");
  json.key("total_records").number(summary.total_records);
  json.key("exact_match_count").number(summary.exact_match_count);
  json.key("value_mismatch_count").number(summary.value_mismatch_count);
  json.key("missing_in_gstr2b_count").number(summary.missing_in_gstr2b_count);
  json.key("missing_in_purchase_books_count").number(summary.missing_in_purchase_books_count);
  json.key("claimable_itc").money(summary.claimable_itc);
  json.key("at_risk_itc").money(summary.at_risk_itc);
  json.key("itc_not_available").money(summary.itc_not_available);
  json.key("itc_not_available_count").number(summary.itc_not_available_count);
  if (run.availed_itc) {
    json.key("itc_not_availed").money(summary.itc_not_availed);
    json.key("itc_not_availed_count").number(summary.itc_not_availed_count);
  }
  json.key("within_tolerance_count").number(summary.within_tolerance_count);
  json.key("loose_match_count").number(summary.loose_match_count);
  json.key("ambiguous_count").number(summary.ambiguous_count);
  json.key("superseded_count").number(summary.superseded_count);
  json.key("isd_count").number(summary.isd_count);
  json.key("isd_tax").money(summary.isd_tax);
  json.key("import_count").number(summary.import_count);
  json.key("import_tax").money(summary.import_tax);
  if (run.matching.full_rules) {
    json.key("match_rules").string("full");
    json.key("pan_match_count").number(summary.pan_match_count);
    json.key("suggestion_count").number(summary.suggestion_count);
  }
  if (run.rejected_in_ims) {
    json.key("rejected_in_ims_count").number(summary.rejected_in_ims_count);
    json.key("rejected_in_ims_itc").money(summary.rejected_in_ims_itc);
  }
  if (run.itc_reversal.document_count > 0) {
    json.key("itc_to_reverse_count").number(run.itc_reversal.document_count);
    json.key("itc_to_reverse").money(run.itc_reversal.itc);
  }
  json.end_object();
  const bool full_rules = run.matching.full_rules;
  std::optional<SupplierStatuses> filings;
  if (gstr2a) filings.emplace(lists.gstr2b);
  write_supplier_json(json, summary, lists, full_rules, filings ? &*filings : nullptr,
                      run.rejected_in_ims);
  if (run.itc_reversal.document_count > 0) write_itc_reversal_json(json, run.itc_reversal);
  json.key("results").begin_array();
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    const ReconciliationResult& result = summary.results[i];
    const ResultTexts texts = texts_of(summary, lists, i);
    const auto differences = reconciler::paise_differences(result);
    json.begin_object();
    json.key("status").string(status_name(result.match_status));
    json.key("document_type").string(reconciler::document_type_name(result.document_type));
    json.key("supplier_gstin").string(result.supplier_gstin);
    json.key("supplier_name").string(texts.supplier_name);
    json.key("invoice_number").string(result.invoice_number);
    json.key("gstr2b_invoice_number").string(texts.gstr2b_invoice_number);
    json.key("invoice_date").string(texts.invoice_date);
    json.key("gstr2b_invoice_date").string(texts.gstr2b_invoice_date);
    json.key("voucher_number").string(texts.voucher_number);
    json.key("gstr2b_taxable_value").money(result.gstr2b_taxable_value);
    json.key("books_taxable_value").money(result.books_taxable_value);
    json.key("gstr2b_tax").money(result.gstr2b_tax);
    json.key("books_tax").money(result.books_tax);
    json.key("diff_taxable");
    if (differences) {
      json.money(static_cast<double>(differences->taxable) / 100.0);
    } else {
      json.null();
    }
    json.key("diff_tax");
    if (differences) {
      json.money(static_cast<double>(differences->tax) / 100.0);
    } else {
      json.null();
    }
    json.key("itc_available").boolean(result.itc_available);
    if (run.availed_itc) {
      json.key("itc_not_availed").money(not_availed_of(result));
    }
    json.key("reason").string(reason_of(result));
    if (full_rules) {
      json.key("differences").begin_array();
      for (std::size_t d = 0; d < reconciler::kDifferenceCount; ++d) {
        if ((result.differences & (1U << d)) != 0) {
          json.string(reconciler::difference_name(static_cast<reconciler::Difference>(d)));
        }
      }
      json.end_array();
      json.key("suggested_match").string(result.suggested_match);
    }
    if (filings) {
      json.key("supplier_filing").begin_object();
      write_filing_json(
          json,
          filings->of(result, i < summary.sources.size() ? &summary.sources[i] : nullptr, lists));
      json.end_object();
    }
    if (run.ims_fields) {
      json.key("ims_status").string(texts.ims_status);
      json.key("gstr2b_reason").string(texts.statement_reason);
    }
    json.end_object();
  }
  json.end_array();
  json.end_object();
  json.finish();
}

namespace {

using formats::SheetCell;

constexpr std::string_view kResultHeaders[] = {"Status",
                                               "Document Type",
                                               "Supplier GSTIN",
                                               "Trade Name",
                                               "Invoice Number",
                                               "GSTR-2B Invoice Number",
                                               "Invoice Date",
                                               "GSTR-2B Invoice Date",
                                               "Voucher Number",
                                               "GSTR-2B Taxable Value",
                                               "Books Taxable Value",
                                               "GSTR-2B Tax",
                                               "Books Tax",
                                               "Difference in Taxable Value",
                                               "Difference in Tax",
                                               "ITC Available",
                                               "Reason"};

// The row of result `i`, the CSV report's fields as cells.
void add_result_row(formats::WorkbookWriter& workbook, const ReconciliationSummary& summary,
                    const ReconciledLists& lists, std::size_t i) {
  const ReconciliationResult& result = summary.results[i];
  const ResultTexts texts = texts_of(summary, lists, i);
  const auto differences = reconciler::paise_differences(result);
  const std::string reason = reason_of(result);
  const SheetCell cells[] = {
      SheetCell::of_text(status_name(result.match_status)),
      SheetCell::of_text(reconciler::document_type_name(result.document_type)),
      SheetCell::of_text(result.supplier_gstin),
      SheetCell::of_text(texts.supplier_name),
      SheetCell::of_text(result.invoice_number),
      SheetCell::of_text(texts.gstr2b_invoice_number),
      SheetCell::of_date(texts.invoice_date),
      SheetCell::of_date(texts.gstr2b_invoice_date),
      SheetCell::of_text(texts.voucher_number),
      SheetCell::of_money(result.gstr2b_taxable_value),
      SheetCell::of_money(result.books_taxable_value),
      SheetCell::of_money(result.gstr2b_tax),
      SheetCell::of_money(result.books_tax),
      SheetCell::of_paise(differences ? std::optional(differences->taxable) : std::nullopt),
      SheetCell::of_paise(differences ? std::optional(differences->tax) : std::nullopt),
      SheetCell::of_text(result.itc_available ? "Yes" : "No"),
      SheetCell::of_text(reason),
  };
  workbook.add_row(cells);
}

// The statuses with a sheet of their own, those with ITC at risk first, and their sheets.
struct StatusSheet {
  std::size_t status;  // index of the alternative of MatchStatus
  std::string_view name;
};
constexpr StatusSheet kStatusSheets[] = {
    {reconciler::MatchStatus(reconciler::MissingInGstr2b{}).index(), "Missing in GSTR-2B"},
    {reconciler::MatchStatus(reconciler::ValueMismatch{}).index(), "Value Mismatches"},
    {reconciler::MatchStatus(reconciler::MissingInPurchaseBooks{}).index(), "Missing in Purchase"},
};

}  // namespace

bool needs_follow_up(const ReconciliationResult& result) {
  return std::holds_alternative<reconciler::MissingInGstr2b>(result.match_status) ||
         std::holds_alternative<reconciler::ValueMismatch>(result.match_status) ||
         !result.itc_available;
}

void write_reconcile_workbook(formats::WorkbookWriter& workbook, const ReconcileRun& run,
                              const ReconciliationSummary& summary, const ReconciledLists& lists) {
  workbook.begin_figures("Summary");
  const auto figure = [&workbook](std::string_view label, const SheetCell& value) {
    workbook.add_figure(label, value);
  };
  figure("Recipient GSTIN", SheetCell::of_text(run.recipient_gstin));
  figure("Return Period", SheetCell::of_text(run.period));
  const bool gstr2a = run.statement == formats::StatementKind::Gstr2a;
  if (gstr2a) figure("Statement", SheetCell::of_text(formats::statement_name(run.statement)));
  figure("Total Records Audited", SheetCell::of_count(summary.total_records));
  figure("Exact Matched Count", SheetCell::of_count(summary.exact_match_count));
  figure("Claimable ITC", SheetCell::of_money(summary.claimable_itc));
  figure("Missing in Purchase", SheetCell::of_count(summary.missing_in_purchase_books_count));
  figure("Missing in GSTR-2B", SheetCell::of_count(summary.missing_in_gstr2b_count));
  figure("At-Risk ITC", SheetCell::of_money(summary.at_risk_itc));
  figure("Value Mismatches", SheetCell::of_count(summary.value_mismatch_count));
  figure("ITC Not Available Count", SheetCell::of_count(summary.itc_not_available_count));
  figure("ITC Not Available", SheetCell::of_money(summary.itc_not_available));
  figure("Matched Within Tolerance", SheetCell::of_count(summary.within_tolerance_count));
  figure("Tolerance", SheetCell::of_money(run.matching.tolerance));
  figure("Match Numbers", SheetCell::of_text(run.matching.loose_numbers ? "loose" : "exact"));
  figure("Matched Loosely", SheetCell::of_count(summary.loose_match_count));
  figure("Ambiguous Numbers", SheetCell::of_count(summary.ambiguous_count));
  figure(gstr2a ? "GSTR-2A Files" : "GSTR-2B Files", SheetCell::of_count(run.gstr2b_files));
  figure("Register Rows", SheetCell::of_count(run.register_rows));
  figure("Rows Merged", SheetCell::of_count(run.merged_rows));
  figure("Superseded Documents", SheetCell::of_count(summary.superseded_count));
  figure("ISD Documents", SheetCell::of_count(summary.isd_count));
  figure("ISD Tax", SheetCell::of_money(summary.isd_tax));
  figure("Import Documents", SheetCell::of_count(summary.import_count));
  figure("Import Tax", SheetCell::of_money(summary.import_tax));

  constexpr std::string_view kSupplierHeaders[] = {
      "Supplier GSTIN", "Trade Name",         "At-Risk ITC",
      "Claimable ITC",  "ITC Not Available",  "Matched",
      "Mismatched",     "Missing in GSTR-2B", "Missing in Purchase"};
  workbook.begin_list("Suppliers", kSupplierHeaders);
  for (const reconciler::SupplierReconciliation& s :
       reconciler::summarise_by_supplier(summary, lists.gstr2b)) {
    const SheetCell cells[] = {SheetCell::of_text(s.supplier_gstin),
                               SheetCell::of_text(s.supplier_name),
                               SheetCell::of_money(s.at_risk_itc),
                               SheetCell::of_money(s.claimable_itc),
                               SheetCell::of_money(s.itc_not_available),
                               SheetCell::of_count(s.exact_match_count),
                               SheetCell::of_count(s.value_mismatch_count),
                               SheetCell::of_count(s.missing_in_gstr2b_count),
                               SheetCell::of_count(s.missing_in_purchase_books_count)};
    workbook.add_row(cells);
  }

  workbook.begin_list("Results", kResultHeaders);
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    add_result_row(workbook, summary, lists, i);
  }
  for (const StatusSheet& sheet : kStatusSheets) {
    workbook.begin_list(sheet.name, kResultHeaders);
    for (std::size_t i = 0; i < summary.results.size(); ++i) {
      if (summary.results[i].match_status.index() == sheet.status) {
        add_result_row(workbook, summary, lists, i);
      }
    }
  }
}

void write_supplier_workbook(formats::WorkbookWriter& workbook, const ReconcileRun& run,
                             const ReconciliationSummary& summary, const ReconciledLists& lists,
                             const reconciler::SupplierReconciliation& supplier,
                             std::span<const std::size_t> results) {
  workbook.begin_figures("Summary");
  workbook.add_figure("Recipient GSTIN", SheetCell::of_text(run.recipient_gstin));
  workbook.add_figure("Return Period", SheetCell::of_text(run.period));
  workbook.add_figure("Supplier GSTIN", SheetCell::of_text(supplier.supplier_gstin));
  workbook.add_figure("Trade Name", SheetCell::of_text(supplier.supplier_name));
  workbook.add_figure("Documents to Follow Up", SheetCell::of_count(results.size()));
  workbook.add_figure("At-Risk ITC", SheetCell::of_money(supplier.at_risk_itc));
  workbook.add_figure("ITC Not Available", SheetCell::of_money(supplier.itc_not_available));
  workbook.add_figure("Claimable ITC", SheetCell::of_money(supplier.claimable_itc));
  workbook.add_figure("Matched", SheetCell::of_count(supplier.exact_match_count));
  workbook.add_figure("Mismatched", SheetCell::of_count(supplier.value_mismatch_count));
  workbook.add_figure("Missing in GSTR-2B", SheetCell::of_count(supplier.missing_in_gstr2b_count));
  workbook.add_figure("Missing in Purchase",
                      SheetCell::of_count(supplier.missing_in_purchase_books_count));
  workbook.begin_list("Documents", kResultHeaders);
  for (const std::size_t i : results) add_result_row(workbook, summary, lists, i);
}

}  // namespace taxmirlon
