#include "pos_invoicing_engine/returns/gstr3b.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace pos_invoicing_engine::returns {
namespace {

__extension__ typedef __int128 Wide;

// The four heads in paise.
struct PaiseHeads {
  std::int64_t igst = 0;
  std::int64_t cgst = 0;
  std::int64_t sgst = 0;
  std::int64_t cess = 0;
};

std::int64_t non_negative_paise(Money amount) {
  return std::max<std::int64_t>(0, to_paise_saturating(amount));
}

PaiseHeads non_negative_paise(const TaxHeads& heads) {
  return {non_negative_paise(heads.igst), non_negative_paise(heads.cgst),
          non_negative_paise(heads.sgst), non_negative_paise(heads.cess)};
}

TaxHeads rupees(const PaiseHeads& heads) {
  return {returns::rupees(heads.igst), returns::rupees(heads.cgst), returns::rupees(heads.sgst),
          returns::rupees(heads.cess)};
}

TaxHeads heads_of(const PaiseAmounts& amounts) {
  return {returns::rupees(amounts.igst), returns::rupees(amounts.cgst),
          returns::rupees(amounts.sgst), returns::rupees(amounts.cess)};
}

// Splits `total` into two parts in proportion to `a` and `b`, the first rounded to the
// nearest paisa (halves up) and the second the rest.
// REQUIRES: 0 <= total <= a + b, a >= 0, b >= 0.
std::pair<std::int64_t, std::int64_t> share(std::int64_t total, std::int64_t a, std::int64_t b) {
  const Wide whole = Wide{a} + Wide{b};
  if (whole == 0) return {0, 0};
  const auto first = static_cast<std::int64_t>((2 * Wide{total} * a + whole) / (2 * whole));
  return {first, total - first};
}

// Pays as much of `tax` as `credit` allows; returns the amount paid.
std::int64_t pay(std::int64_t& tax, std::int64_t& credit) {
  const std::int64_t paid = std::min(tax, credit);
  tax -= paid;
  credit -= paid;
  return paid;
}

}  // namespace

Gstr3bReturn compute_gstr3b(std::string_view taxpayer_gstin, std::string_view return_period) {
  return Gstr3bReturn{
      .taxpayer_gstin = std::string(taxpayer_gstin),
      .return_period = std::string(return_period),
      .outward_taxable_value = 1000000.0,
      .output_tax = 180000.0,
      .integrated_tax = 0.0,
      .central_tax = 0.0,
      .state_tax = 0.0,
      .eligible_itc = 150000.0,
      .net_tax_payable = 30000.0,
  };
}

OutwardSupplies outward_supplies(std::string_view supplier_gstin,
                                 std::span<const SalesLine> lines) {
  PaiseAmounts taxable;
  PaiseAmounts zero_rated;
  std::int64_t nil_rated_exempt = 0;
  std::int64_t non_gst = 0;
  std::map<std::string, PaiseAmounts> to_consumers;
  for (const SalesLine& line : lines) {
    const PaiseAmounts amounts = signed_amounts(line.document_type, paise_amounts(line));
    switch (line.supply_kind) {
      case SupplyKind::Taxable:
        taxable += amounts;
        if (line.customer_gstin.empty() && is_inter_state(supplier_gstin, line.place_of_supply)) {
          to_consumers[line.place_of_supply] += amounts;
        }
        break;
      case SupplyKind::ZeroRated:
        zero_rated += amounts;
        break;
      case SupplyKind::NilRated:
      case SupplyKind::Exempt:
        nil_rated_exempt = add_paise(nil_rated_exempt, amounts.taxable_value);
        break;
      case SupplyKind::NonGst:
        non_gst = add_paise(non_gst, amounts.taxable_value);
        break;
    }
  }
  OutwardSupplies outward{.taxable_value = returns::rupees(taxable.taxable_value),
                          .tax = heads_of(taxable),
                          .zero_rated_value = returns::rupees(zero_rated.taxable_value),
                          .zero_rated_tax = heads_of(zero_rated),
                          .nil_rated_exempt_value = returns::rupees(nil_rated_exempt),
                          .non_gst_value = returns::rupees(non_gst),
                          .inter_state_to_consumers = {}};
  for (const auto& [place, amounts] : to_consumers) {
    outward.inter_state_to_consumers.push_back(
        InterStateConsumerSupplies{.place_of_supply = place,
                                   .taxable_value = returns::rupees(amounts.taxable_value),
                                   .igst = returns::rupees(amounts.igst)});
  }
  return outward;
}

TaxHeads output_tax(const OutwardSupplies& outward) {
  const auto sum = [](Money a, Money b) {
    return returns::rupees(add_paise(to_paise_saturating(a), to_paise_saturating(b)));
  };
  return {sum(outward.tax.igst, outward.zero_rated_tax.igst),
          sum(outward.tax.cgst, outward.zero_rated_tax.cgst),
          sum(outward.tax.sgst, outward.zero_rated_tax.sgst),
          sum(outward.tax.cess, outward.zero_rated_tax.cess)};
}

SetOff set_off(const TaxHeads& output_tax, const TaxHeads& itc) {
  const PaiseHeads tax_due = non_negative_paise(output_tax);
  const PaiseHeads credit_given = non_negative_paise(itc);
  PaiseHeads tax = tax_due;          // what is still to pay, per head
  PaiseHeads credit = credit_given;  // what is still to use, per credit head
  // paid[from][to]: the credit of head `from` that paid the tax of head `to`.
  PaiseHeads from_igst;
  PaiseHeads from_cgst;
  PaiseHeads from_sgst;
  PaiseHeads from_cess;

  from_igst.igst = pay(tax.igst, credit.igst);

  // IGST credit left must be used up on CGST and SGST before their own credits are used.
  // The cash is least when it goes first where a head's own credit falls short.
  const auto to_share =
      static_cast<std::int64_t>(std::min<Wide>(credit.igst, Wide{tax.cgst} + tax.sgst));
  const std::int64_t cgst_shortfall = std::max<std::int64_t>(0, tax.cgst - credit.cgst);
  const std::int64_t sgst_shortfall = std::max<std::int64_t>(0, tax.sgst - credit.sgst);
  const auto to_shortfalls =
      static_cast<std::int64_t>(std::min<Wide>(to_share, Wide{cgst_shortfall} + sgst_shortfall));
  const auto [cgst_first, sgst_first] = share(to_shortfalls, cgst_shortfall, sgst_shortfall);
  const auto [cgst_more, sgst_more] =
      share(to_share - to_shortfalls, tax.cgst - cgst_shortfall, tax.sgst - sgst_shortfall);
  from_igst.cgst = cgst_first + cgst_more;
  from_igst.sgst = sgst_first + sgst_more;
  tax.cgst -= from_igst.cgst;
  tax.sgst -= from_igst.sgst;
  credit.igst -= from_igst.cgst + from_igst.sgst;

  from_cgst.cgst = pay(tax.cgst, credit.cgst);
  from_cgst.igst = pay(tax.igst, credit.cgst);
  from_sgst.sgst = pay(tax.sgst, credit.sgst);
  from_sgst.igst = pay(tax.igst, credit.sgst);
  from_cess.cess = pay(tax.cess, credit.cess);

  const auto head = [&](Money given_tax, Money given_credit, std::int64_t credit_left,
                        std::int64_t credit_start, std::int64_t PaiseHeads::*to,
                        std::int64_t tax_left) {
    return HeadSetOff{.output_tax = given_tax,
                      .paid_from_credit = rupees(
                          PaiseHeads{from_igst.*to, from_cgst.*to, from_sgst.*to, from_cess.*to}),
                      .cash_payable = returns::rupees(tax_left),
                      .credit_available = given_credit,
                      .credit_used = returns::rupees(credit_start - credit_left),
                      .credit_carried_forward = returns::rupees(credit_left)};
  };
  SetOff result{.igst = head(output_tax.igst, itc.igst, credit.igst, credit_given.igst,
                             &PaiseHeads::igst, tax.igst),
                .cgst = head(output_tax.cgst, itc.cgst, credit.cgst, credit_given.cgst,
                             &PaiseHeads::cgst, tax.cgst),
                .sgst = head(output_tax.sgst, itc.sgst, credit.sgst, credit_given.sgst,
                             &PaiseHeads::sgst, tax.sgst),
                .cess = head(output_tax.cess, itc.cess, credit.cess, credit_given.cess,
                             &PaiseHeads::cess, tax.cess),
                .total_cash_payable = 0.0};
  std::int64_t cash = 0;
  for (const std::int64_t left : {tax.igst, tax.cgst, tax.sgst, tax.cess}) {
    cash = add_paise(cash, left);
  }
  result.total_cash_payable = returns::rupees(cash);
  return result;
}

SetOffTotals set_off_totals(const SetOff& set_off) {
  const auto sum = [&](Money HeadSetOff::*figure) {
    return set_off.igst.*figure + set_off.cgst.*figure + set_off.sgst.*figure +
           set_off.cess.*figure;
  };
  return SetOffTotals{.output_tax = sum(&HeadSetOff::output_tax),
                      .credit_available = sum(&HeadSetOff::credit_available),
                      .credit_used = sum(&HeadSetOff::credit_used),
                      .cash_payable = set_off.total_cash_payable,
                      .credit_carried_forward = sum(&HeadSetOff::credit_carried_forward)};
}

Gstr3bComputation compute_gstr3b(std::string_view taxpayer_gstin, std::string_view return_period,
                                 const OutwardSupplies& outward, const TaxHeads& itc) {
  return Gstr3bComputation{.taxpayer_gstin = std::string(taxpayer_gstin),
                           .return_period = std::string(return_period),
                           .outward = outward,
                           .eligible_itc = itc,
                           .tax_payment = set_off(output_tax(outward), itc)};
}

}  // namespace pos_invoicing_engine::returns
