#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/itc_by_head.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "pos_invoicing_engine/fatal.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

// Of a head's tax in paise, what an availed amount in paise lets the books claim: the tax
// held between zero and the availed amount.
std::int64_t availed_paise(std::int64_t tax, std::int64_t availed) {
  return tax >= 0 ? std::clamp<std::int64_t>(availed, 0, tax)
                  : std::clamp<std::int64_t>(availed, tax, 0);
}

struct HeadPaise {
  std::int64_t tax = 0;
  std::int64_t availed = 0;
};

// The four heads of `booking`: its tax and what the books availed of it, in paise.
std::array<HeadPaise, 4> head_paise(const PurchaseRegisterEntry& booking) {
  const std::array<Money, 4> tax = {booking.igst, booking.cgst, booking.sgst, booking.cess};
  std::array<HeadPaise, 4> heads{};
  for (std::size_t i = 0; i < heads.size(); ++i) {
    heads[i].tax = to_paise_saturating(tax[i]);
    heads[i].availed = heads[i].tax;
  }
  if (booking.itc_availed) {
    const TaxHeads& a = *booking.itc_availed;
    const std::array<Money, 4> availed = {a.igst, a.cgst, a.sgst, a.cess};
    for (std::size_t i = 0; i < heads.size(); ++i) {
      heads[i].availed = availed_paise(heads[i].tax, to_paise_saturating(availed[i]));
    }
  }
  return heads;
}

}  // namespace

TaxHeads availed_itc_by_head(const PurchaseRegisterEntry& booking) {
  const auto heads = head_paise(booking);
  return {rupees(heads[0].availed), rupees(heads[1].availed), rupees(heads[2].availed),
          rupees(heads[3].availed)};
}

Money itc_not_availed_of(const PurchaseRegisterEntry& booking) {
  if (!booking.itc_availed) return 0.0;
  std::int64_t paise = 0;
  for (const HeadPaise& head : head_paise(booking)) {
    // Both of one sign and the availed part no larger: the difference cannot overflow.
    paise = add_paise(paise, head.tax - head.availed);
  }
  return rupees(paise);
}

TaxHeads claimable_itc_by_head(std::span<const PurchaseRegisterEntry> bookings,
                               const ReconciliationSummary& summary) {
  if (summary.results.size() < bookings.size()) {
    fatal(fmt::format("claimable_itc_by_head: {} results for {} bookings", summary.results.size(),
                      bookings.size()));
  }
  std::int64_t igst = 0;  // whole paise, saturating
  std::int64_t cgst = 0;
  std::int64_t sgst = 0;
  std::int64_t cess = 0;
  for (std::size_t i = 0; i < bookings.size(); ++i) {
    if (itc_of(summary.results[i]).standing != ItcStanding::Claimable) continue;
    const TaxHeads booking = availed_itc_by_head(bookings[i]);
    // A credit note takes back credit: its paise count negative (the least saturating to
    // the highest, as a negated total of the returns does).
    const bool negative = bookings[i].document_type == DocumentType::CreditNote;
    const auto add = [negative](std::int64_t& sum, Money amount) {
      constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
      const std::int64_t paise = to_paise_saturating(amount);
      const std::int64_t signed_paise = !negative         ? paise
                                        : paise == kLeast ? std::numeric_limits<std::int64_t>::max()
                                                          : -paise;
      sum = add_paise(sum, signed_paise);
    };
    add(igst, booking.igst);
    add(cgst, booking.cgst);
    add(sgst, booking.sgst);
    add(cess, booking.cess);
  }
  return {rupees(igst), rupees(cgst), rupees(sgst), rupees(cess)};
}

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
