#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_facts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
#include "pos_invoicing_engine/returns/itc_time_limit.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

using returns::days_between;
using returns::period_ordinal;

// The period of an ordinal, MMYYYY.
std::string period_of(std::int64_t ordinal) {
  return fmt::format("{:02}{:04}", ordinal % 12 + 1, ordinal / 12);
}

// Whether ISO date `a` is on or before ISO date `b`; false when either is not a date.
bool on_or_before(std::string_view a, std::string_view b) {
  const auto days = days_between(a, b);
  return days && *days >= 0;
}

bool is_date(std::string_view text) { return days_between(text, text).has_value(); }

struct Gathered {
  std::vector<const SupplierFiling*> filings;
  std::vector<const SupplierBooking*> bookings;
};

void fill_registration(const Gathered& mine, std::string_view as_of, SupplierFacts& facts) {
  const SupplierFiling* latest = nullptr;
  std::int64_t latest_order = -1;
  for (const SupplierFiling* filing : mine.filings) {
    if (!filing->from_gstr2a) continue;
    const std::int64_t order = period_ordinal(filing->return_period).value_or(-1);
    if (latest == nullptr || order >= latest_order) {
      latest = filing;
      latest_order = order;
    }
  }
  if (latest == nullptr) return;
  facts.registration_known = true;
  facts.registration_period = latest->return_period;
  facts.cancelled_on = latest->cancelled_on;
  // A cancellation dated after the as-of date is not in force yet.
  const auto until = days_between(as_of, latest->cancelled_on);
  facts.profile.gstin_active = latest->cancelled_on.empty() || (until && *until > 0);
  facts.profile.gstin_suspended = latest->suspended.value_or(false);
}

void fill_months(const Gathered& mine, std::span<const std::string> periods_held,
                 SupplierFacts& facts) {
  const std::optional<std::int64_t> latest =
      periods_held.empty() ? std::nullopt : period_ordinal(periods_held.back());
  std::map<std::int64_t, bool> gstr3b_filed;  // by the GSTR-2A's period
  for (const SupplierFiling* filing : mine.filings) {
    if (!filing->from_gstr2a || !filing->gstr3b_filed) continue;
    if (const auto order = period_ordinal(filing->return_period)) {
      auto [at, added] = gstr3b_filed.emplace(*order, *filing->gstr3b_filed);
      if (!added) at->second = at->second || *filing->gstr3b_filed;
    }
  }
  std::vector<std::string> months;
  if (!gstr3b_filed.empty()) {
    facts.months_from_gstr2a = true;
    // Back from the latest period held, while each says not filed; a period whose GSTR-2A
    // does not say ends the run, since nothing is known of it.
    for (auto period = periods_held.rbegin(); period != periods_held.rend(); ++period) {
      const auto order = period_ordinal(*period);
      const auto at = order ? gstr3b_filed.find(*order) : gstr3b_filed.end();
      if (at == gstr3b_filed.end() || at->second) break;
      months.push_back(*period);
    }
  } else {
    // By booked month: whether some document of it is in a statement.
    std::map<std::int64_t, bool> reported;
    for (const SupplierBooking* booking : mine.bookings) {
      const auto order = period_ordinal(booking->booking_period);
      if (!order || (latest && *order > *latest)) continue;
      auto [at, added] = reported.emplace(*order, booking->in_a_statement);
      if (!added) at->second = at->second || booking->in_a_statement;
    }
    if (!reported.empty()) {
      for (std::int64_t month = reported.rbegin()->first;; --month) {
        const auto at = reported.find(month);
        if (at == reported.end() || at->second) break;
        months.push_back(period_of(month));
      }
    }
  }
  std::reverse(months.begin(), months.end());
  facts.profile.consecutive_months_not_filed = static_cast<std::uint32_t>(
      std::min<std::size_t>(months.size(), std::numeric_limits<std::uint32_t>::max()));
  facts.months_not_filed = std::move(months);
}

void fill_consistency(const Gathered& mine, std::span<const std::string> periods_held,
                      SupplierFacts& facts) {
  constexpr std::size_t kPeriods = 12;
  const std::size_t first = periods_held.size() > kPeriods ? periods_held.size() - kPeriods : 0;
  std::size_t on_time = 0;
  for (std::size_t p = first; p < periods_held.size(); ++p) {
    const std::string& period = periods_held[p];
    const auto due = gstr1_due_date(period);
    if (!due) continue;
    // The earliest filing of the period: the return itself, later ones being amendments.
    std::string filed_on;
    for (const SupplierFiling* filing : mine.filings) {
      const std::string& of =
          filing->gstr1_period.empty() ? filing->return_period : filing->gstr1_period;
      if (of != period || !is_date(filing->gstr1_filed_on)) continue;
      if (filed_on.empty() || !on_or_before(filed_on, filing->gstr1_filed_on)) {
        filed_on = filing->gstr1_filed_on;
      }
    }
    if (!filed_on.empty()) {
      const bool in_time = on_or_before(filed_on, *due);
      on_time += in_time ? 1 : 0;
      facts.periods_counted.push_back({period, filed_on, in_time});
      continue;
    }
    bool booked = false;
    bool reported = false;
    for (const SupplierBooking* booking : mine.bookings) {
      if (booking->booking_period != period) continue;
      booked = true;
      reported = reported || booking->in_a_statement;
    }
    if (booked && !reported) facts.periods_counted.push_back({period, {}, false});
  }
  facts.consistency_known = !facts.periods_counted.empty();
  if (facts.consistency_known) {
    facts.profile.filing_consistency_score =
        static_cast<double>(on_time) / static_cast<double>(facts.periods_counted.size());
  }
}

}  // namespace

std::optional<std::string> gstr1_due_date(std::string_view period) {
  const auto order = period_ordinal(period);
  if (!order) return std::nullopt;
  const std::int64_t next = *order + 1;
  if (next / 12 > 9998) return std::nullopt;
  return fmt::format("{:04}-{:02}-11", next / 12, next % 12 + 1);
}

std::vector<SupplierFacts> supplier_facts(std::span<const std::string> periods_held,
                                          std::span<const SupplierFiling> filings,
                                          std::span<const SupplierBooking> bookings,
                                          std::string_view as_of) {
  std::vector<SupplierFacts> all;
  std::vector<Gathered> gathered;
  std::map<std::string, std::size_t> index;
  auto supplier = [&](const std::string& gstin) -> Gathered& {
    auto [at, added] = index.emplace(normalize_key_part(gstin), all.size());
    if (added) {
      all.emplace_back().profile.supplier_gstin = gstin;
      gathered.emplace_back();
    }
    return gathered[at->second];
  };
  for (const SupplierBooking& booking : bookings)
    supplier(booking.supplier_gstin).bookings.push_back(&booking);
  for (const SupplierFiling& filing : filings)
    supplier(filing.supplier_gstin).filings.push_back(&filing);
  for (std::size_t i = 0; i < all.size(); ++i) {
    SupplierFacts& facts = all[i];
    // The recipient's data holds no turnover of the supplier.
    facts.profile.turnover_to_itc_ratio = 0.0;
    MoneyTotal itc;
    for (const SupplierBooking* booking : gathered[i].bookings) itc.add(booking->itc);
    facts.itc = itc.value();
    fill_registration(gathered[i], as_of, facts);
    fill_months(gathered[i], periods_held, facts);
    fill_consistency(gathered[i], periods_held, facts);
  }
  return all;
}

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
