// Fuzz target of the returns built from a sales register: `group_documents`, `build_gstr1`,
// `return_entries` with `package_gstr1`, `outward_supplies` and `set_off`.
//
// Checks, for any register: every document is placed exactly once and the sections that
// list documents list exactly those placed in them; items are numbered 1, 2, ... in rising
// order of rate; problems come in line order; and equal input gives an equal file. When every
// amount is finite and at most 1e10 rupees (so that no sum of paise can saturate), the
// sections add up to the register, the HSN summary to its lines but the non-GST ones, the
// package total to the documents' values, and 3.1 of GSTR-3B to the register. For any
// tax and credit, the set-off pays each head's tax from credit or cash and uses or carries
// each head's credit, to the paisa, never below zero and never CGST against SGST.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/invariant.h"
#include "pos_invoicing_engine/returns/gstr1_file.h"
#include "pos_invoicing_engine/returns/gstr1_packaging.h"
#include "pos_invoicing_engine/returns/gstr3b.h"

namespace {

namespace returns = pos_invoicing_engine::returns;
using pos_invoicing_engine::Money;
using pos_invoicing_engine::to_paise_saturating;
using returns::DocumentType;
using returns::Gstr1Section;
using returns::PaiseAmounts;
using taxmirlon::fuzzing::FuzzInput;

std::string pick(FuzzInput& input, std::initializer_list<std::string_view> choices) {
  const std::size_t choice = input.below(choices.size() + 1);
  if (choice == choices.size()) return input.key_text();
  return std::string(choices.begin()[choice]);
}

// Small enough that no sum of a register's paise saturates and every sum comes back from
// rupees to the same paise.
bool tame(Money amount) { return std::isfinite(amount) && std::fabs(amount) <= 1e10; }

Money amount(FuzzInput& input) {
  switch (input.byte() % 3) {
    case 0:
      return 0.0;
    case 1:
      return input.finite_amount();
    default:
      return input.amount();
  }
}

returns::SalesLine sales_line(FuzzInput& input, std::uint64_t line_number) {
  returns::SalesLine line;
  line.customer_gstin =
      pick(input, {"", "", "07AABCU9603R1ZP", "29AAGCB7383J1Z4", "07AABCU9603R1ZQ"});
  line.place_of_supply = pick(input, {"07", "29", "96", ""});
  line.invoice_number = pick(input, {"1", "2", "INV-1", "INV-02", "CN-1"});
  line.invoice_date = pick(input, {"2026-10-05", "2024-02-29", "2026-02-29"});
  line.document_type = static_cast<DocumentType>(input.below(3));
  line.hsn = pick(input, {"8471", "1006"});
  line.uqc = pick(input, {"NOS", "KGS"});
  line.quantity = input.amount();
  const std::size_t rate = input.below(5);
  line.rate =
      rate == 4 ? input.amount() : std::initializer_list<double>{0, 5, 18, 28}.begin()[rate];
  line.taxable_value = amount(input);
  line.igst = amount(input);
  line.cgst = amount(input);
  line.sgst = amount(input);
  line.cess = amount(input);
  line.supply_kind = static_cast<returns::SupplyKind>(input.below(5));
  line.line_number = line_number;
  return line;
}

PaiseAmounts paise_of(const returns::ItemDetail& d) {
  return {to_paise_saturating(d.txval), to_paise_saturating(d.iamt), to_paise_saturating(d.camt),
          to_paise_saturating(d.samt), to_paise_saturating(d.csamt)};
}

DocumentType note_type(const std::string& ntty) {
  return ntty == "C" ? DocumentType::CreditNote : DocumentType::DebitNote;
}

void check_file(const std::string& gstin, const std::string& period,
                const std::vector<returns::SalesLine>& lines) {
  const returns::Gstr1File file = returns::build_gstr1(gstin, period, lines);
  KT_INVARIANT(returns::build_gstr1(gstin, period, lines) == file);
  KT_INVARIANT(file.gstin == gstin && file.fp == period);
  for (std::size_t i = 1; i < file.problems.size(); ++i) {
    KT_INVARIANT(file.problems[i - 1].line_number <= file.problems[i].line_number);
  }

  bool all_tame = true;
  PaiseAmounts register_taxed;  // taxable and zero-rated lines
  std::int64_t register_taxable_value = 0;
  PaiseAmounts register_hsn;
  std::int64_t register_value = 0;
  std::set<std::pair<DocumentType, std::string>> register_documents;
  for (const returns::SalesLine& line : lines) {
    for (const Money m : {line.taxable_value, line.igst, line.cgst, line.sgst, line.cess}) {
      all_tame = all_tame && tame(m);
    }
    const PaiseAmounts net =
        returns::signed_amounts(line.document_type, returns::paise_amounts(line));
    register_taxable_value = returns::add_paise(register_taxable_value, net.taxable_value);
    if (line.supply_kind == returns::SupplyKind::Taxable ||
        line.supply_kind == returns::SupplyKind::ZeroRated) {
      register_taxed += net;
    }
    if (line.supply_kind != returns::SupplyKind::NonGst) register_hsn += net;
    register_value = returns::add_paise(register_value, net.value());
    register_documents.insert({line.document_type, line.invoice_number});
  }

  std::map<std::pair<DocumentType, std::string>, Gstr1Section> placed;
  std::int64_t placed_value = 0;
  for (const returns::DocumentPlacement& d : file.documents) {
    KT_INVARIANT(placed.emplace(std::pair{d.document_type, d.number}, d.section).second);
    const PaiseAmounts value{to_paise_saturating(d.value), 0, 0, 0, 0};
    placed_value = returns::add_paise(
        placed_value, returns::signed_amounts(d.document_type, value).taxable_value);
  }
  KT_INVARIANT(placed.size() == register_documents.size());
  for (const auto& key : register_documents) KT_INVARIANT(placed.contains(key));

  std::multiset<std::pair<std::pair<DocumentType, std::string>, Gstr1Section>> listed;
  PaiseAmounts file_taxed;
  const auto list = [&](DocumentType type, const std::string& number, Gstr1Section section,
                        const std::vector<returns::Item>& items) {
    listed.insert({{type, number}, section});
    KT_INVARIANT(!items.empty());
    for (std::size_t i = 0; i < items.size(); ++i) {
      KT_INVARIANT(items[i].num == i + 1);
      // Rising (two huge rates may show as one double).
      if (i > 0) KT_INVARIANT(items[i - 1].itm_det.rt <= items[i].itm_det.rt);
      file_taxed += returns::signed_amounts(type, paise_of(items[i].itm_det));
    }
  };
  for (const auto& c : file.b2b) {
    for (const auto& i : c.inv) list(DocumentType::Invoice, i.inum, Gstr1Section::B2b, i.itms);
  }
  for (const auto& p : file.b2cl) {
    for (const auto& i : p.inv) list(DocumentType::Invoice, i.inum, Gstr1Section::B2cl, i.itms);
  }
  for (const auto& c : file.cdnr) {
    for (const auto& n : c.nt) list(note_type(n.ntty), n.nt_num, Gstr1Section::Cdnr, n.itms);
  }
  for (const auto& n : file.cdnur) list(note_type(n.ntty), n.nt_num, Gstr1Section::Cdnur, n.itms);
  for (const auto& g : file.exp) {
    for (const auto& i : g.inv) list(DocumentType::Invoice, i.inum, Gstr1Section::Exp, i.itms);
  }
  std::multiset<std::pair<std::pair<DocumentType, std::string>, Gstr1Section>> expected_listed;
  for (const auto& [key, section] : placed) {
    if (section != Gstr1Section::B2cs && section != Gstr1Section::Nil) {
      expected_listed.insert({key, section});
    }
  }
  KT_INVARIANT(listed == expected_listed);

  const returns::Gstr1Return package =
      returns::package_gstr1(gstin, period, returns::return_entries(file));
  KT_INVARIANT(package.entry_count == file.documents.size());
  if (!all_tame) return;

  std::int64_t nil_value = 0;
  for (const returns::B2csRow& r : file.b2cs) {
    file_taxed += paise_of({r.rt, r.txval, r.iamt, r.camt, r.samt, r.csamt});
  }
  for (const returns::NilRow& r : file.nil) {
    for (const Money m : {r.nil_amt, r.expt_amt, r.ngsup_amt}) {
      nil_value = returns::add_paise(nil_value, to_paise_saturating(m));
    }
  }
  KT_INVARIANT(file_taxed == register_taxed);
  KT_INVARIANT(file_taxed.taxable_value + nil_value == register_taxable_value);
  PaiseAmounts hsn;
  for (const auto* table : {&file.hsn.hsn_b2b, &file.hsn.hsn_b2c, &file.hsn.data}) {
    for (const returns::HsnRow& r : *table) {
      hsn += paise_of({r.rt, r.txval, r.iamt, r.camt, r.samt, r.csamt});
    }
  }
  KT_INVARIANT(hsn == register_hsn);
  KT_INVARIANT(placed_value == register_value);
  KT_INVARIANT(to_paise_saturating(package.total_value) == register_value);

  const returns::OutwardSupplies outward = returns::outward_supplies(gstin, lines);
  const PaiseAmounts outward_taxed =
      PaiseAmounts{to_paise_saturating(outward.taxable_value),
                   to_paise_saturating(outward.tax.igst), to_paise_saturating(outward.tax.cgst),
                   to_paise_saturating(outward.tax.sgst), to_paise_saturating(outward.tax.cess)};
  PaiseAmounts zero_rated{to_paise_saturating(outward.zero_rated_value),
                          to_paise_saturating(outward.zero_rated_tax.igst),
                          to_paise_saturating(outward.zero_rated_tax.cgst),
                          to_paise_saturating(outward.zero_rated_tax.sgst),
                          to_paise_saturating(outward.zero_rated_tax.cess)};
  zero_rated += outward_taxed;
  KT_INVARIANT(zero_rated == register_taxed);
}

void check_set_off(FuzzInput& input) {
  const returns::TaxHeads tax{input.amount(), input.amount(), input.amount(), input.amount()};
  const returns::TaxHeads itc{input.amount(), input.amount(), input.amount(), input.amount()};
  const returns::SetOff s = returns::set_off(tax, itc);
  KT_INVARIANT(s.cgst.paid_from_credit.sgst == 0 && s.sgst.paid_from_credit.cgst == 0);
  KT_INVARIANT(s.igst.paid_from_credit.cess == 0 && s.cess.paid_from_credit.igst == 0);
  bool all_tame = true;
  for (const Money m :
       {tax.igst, tax.cgst, tax.sgst, tax.cess, itc.igst, itc.cgst, itc.sgst, itc.cess}) {
    all_tame = all_tame && tame(m);
  }
  std::int64_t cash = 0;
  const auto non_negative = [](Money m) {
    return std::max<std::int64_t>(0, to_paise_saturating(m));
  };
  for (const returns::HeadSetOff* head : {&s.igst, &s.cgst, &s.sgst, &s.cess}) {
    KT_INVARIANT(head->cash_payable >= 0 && head->credit_carried_forward >= 0);
    KT_INVARIANT(head->credit_used >= 0);
    const returns::TaxHeads& p = head->paid_from_credit;
    std::int64_t paid = to_paise_saturating(head->cash_payable);
    for (const Money m : {p.igst, p.cgst, p.sgst, p.cess}) {
      KT_INVARIANT(m >= 0);
      paid = returns::add_paise(paid, to_paise_saturating(m));
    }
    cash = returns::add_paise(cash, to_paise_saturating(head->cash_payable));
    // Beyond 2^51 paise a double no longer holds every paisa: the figures are then only
    // as exact as rupees in a double can be.
    if (!all_tame) continue;
    KT_INVARIANT(paid == non_negative(head->output_tax));
    KT_INVARIANT(returns::add_paise(to_paise_saturating(head->credit_used),
                                    to_paise_saturating(head->credit_carried_forward)) ==
                 non_negative(head->credit_available));
  }
  if (all_tame) KT_INVARIANT(to_paise_saturating(s.total_cash_payable) == cash);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::string gstin = pick(input, {"07AAAAA0000A1Z5", "29AAGCB7383J1Z4"});
  const std::string period = pick(input, {"102026", "072024"});
  check_set_off(input);
  std::vector<returns::SalesLine> lines;
  for (std::uint64_t n = 2; !input.exhausted() && lines.size() < 64; ++n) {
    lines.push_back(sales_line(input, n));
  }
  check_file(gstin, period, lines);
  return 0;
}
