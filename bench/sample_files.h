// The files of a busy month, written in process: the GSTR-2B download and the purchase
// register of the reconciler's generated data (reconcile_bench_data.h), a bank statement
// with its cash book, and a sales register. The benchmarks read them, and the release build
// trains its profile on them (bench/train.sh), so both meet what a user's month holds.
#ifndef TAXMIRLON_BENCH_SAMPLE_FILES_H_
#define TAXMIRLON_BENCH_SAMPLE_FILES_H_

#include <cstdint>
#include <span>
#include <string>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace taxmirlon::bench {

// The statement in the shape of the portal's download, one supplier object per run of lines
// with the same GSTIN, zero tax heads left out, as gstr2b_json.py writes it: the amounts on
// the invoice, or with `items` in an item list, as the portal wrote them before October 2024.
std::string gstr2b_download_of(
    std::span<const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry> lines,
    bool items);

// The same documents as a GSTR-2A download: one b2b supplier object per run of lines with the
// same GSTIN, with its filing status, each invoice's amounts in one item (`itms`, `itm_det`).
std::string gstr2a_download_of(
    std::span<const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry> lines);

// The register in the project's own column names, every text quoted.
std::string purchase_register_csv_of(
    std::span<
        const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::PurchaseRegisterEntry>
        entries);

// `n` lines of an HDFC statement and `n` entries of the cash book of the same account. Most
// pair by reference, every fifth of those by the reference in the bank's narration; one in
// fifty of each side is left for the statement's sections (a cheque not presented against a
// bank charge, a deposit not yet credited against a credit not in the books).
struct BankBooks {
  std::string statement;
  std::string cash_book;
};
BankBooks bank_books_of(long n);

// `lines` lines of a trading company's sales register for 102026: two invoices in five to
// registered customers (500 of them in four states), the rest to consumers; one to four lines
// an invoice at the usual rates, a credit note in twenty documents.
std::string sales_register_csv(std::int64_t lines);

}  // namespace taxmirlon::bench

#endif  // TAXMIRLON_BENCH_SAMPLE_FILES_H_
