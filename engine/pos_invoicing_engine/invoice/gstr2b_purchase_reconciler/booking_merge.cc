#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/booking_merge.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pos_invoicing_engine/fatal.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/huge_pages.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/itc_by_head.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler_internal.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

// Rows go through in batches so that the table's cache misses overlap, as in the reconciler.
constexpr std::size_t kBatch = 32;

// Appends the identity of the booking of `row` to `out`: a header with the lengths of the
// normalised GSTIN and invoice number and the document type (so that no two splits of the
// same bytes meet), then the normalised GSTIN, invoice number and voucher or date.
void append_booking_key(std::string& out, const PurchaseRegisterEntry& row, bool has_vouchers) {
  constexpr std::size_t kHeader = 2 * sizeof(std::uint64_t);
  const std::size_t start = out.size();
  out.append(kHeader, '\0');
  append_normalized_key_part(row.supplier_gstin, out);
  const std::size_t gstin_end = out.size();
  append_normalized_key_part(row.invoice_number, out);
  const std::array<std::uint64_t, 2> header = {
      (gstin_end - start - kHeader) |
          (std::uint64_t{static_cast<std::uint8_t>(row.document_type)} << 56),
      out.size() - gstin_end};
  std::memcpy(out.data() + start, header.data(), kHeader);
  append_normalized_key_part(has_vouchers ? row.voucher_number : row.invoice_date, out);
}

void add_amounts(PurchaseRegisterEntry& booking, const PurchaseRegisterEntry& row) {
  // What the books availed adds up as the tax does, each row's held to its own tax first
  // (availed_itc_by_head), so that one row availed beyond its tax lends nothing to
  // another; a row that does not say avails its whole tax, as it would alone.
  std::optional<TaxHeads> availed;
  if (booking.itc_availed || row.itc_availed) {
    const TaxHeads held = availed_itc_by_head(booking);
    const TaxHeads added = availed_itc_by_head(row);
    availed = TaxHeads{held.igst + added.igst, held.cgst + added.cgst, held.sgst + added.sgst,
                       held.cess + added.cess};
  }
  booking.taxable_value += row.taxable_value;
  booking.igst += row.igst;
  booking.cgst += row.cgst;
  booking.sgst += row.sgst;
  booking.cess += row.cess;
  booking.itc_availed = availed;
}

// The bookings found so far: an open-addressing table with linear probing whose slots hold
// 32 high bits of the identity's hash and entry + 1 (0: empty). Identities are not stored:
// when a tag matches, the entry's identity is made again from its own row and compared. A
// tag matches by chance about once in four billion probes, so nearly every such comparison
// is a row joining its booking, and the table stays at eight bytes a row.
class BookingTable {
 public:
  explicit BookingTable(std::size_t rows) {
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, rows + rows / 2));
    detail::reserve_in_huge_pages(slots_, capacity);
    slots_.resize(capacity);
    mask_ = capacity - 1;
  }

  std::size_t home(std::uint64_t hash) const { return hash & mask_; }
  const void* slot_address(std::size_t pos) const { return &slots_[pos]; }

  // The entry of the booking with identity `key`, or nullopt after adding it as `entry`.
  // `identity_of(e)` makes the identity of entry e.
  template <class IdentityOf>
  std::optional<std::size_t> find_or_add(std::string_view key, std::uint64_t hash,
                                         std::size_t entry, IdentityOf&& identity_of) {
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t pos = home(hash);; pos = (pos + 1) & mask_) {
      Slot& slot = slots_[pos];
      if (slot.ref == 0) {
        slot = Slot{tag, static_cast<std::uint32_t>(entry + 1)};
        return std::nullopt;
      }
      if (slot.tag == tag && identity_of(slot.ref - 1) == key) return slot.ref - 1;
    }
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t ref = 0;
  };

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace

MergedRegister merge_bookings(std::vector<PurchaseRegisterEntry> rows, bool has_vouchers) {
  if (rows.size() >= std::numeric_limits<std::uint32_t>::max()) {
    fatal("merge_bookings: more than 2^32 - 2 register rows");
  }
  BookingTable table(rows.size());
  std::string keys;
  std::string held;  // the identity of an entry a row may join
  std::array<std::size_t, kBatch + 1> ends{};
  std::array<std::uint64_t, kBatch> hashes{};
  std::size_t entries = 0;
  for (std::size_t base = 0; base < rows.size(); base += kBatch) {
    const std::size_t count = std::min(kBatch, rows.size() - base);
    keys.clear();
    for (std::size_t i = 0; i < count; ++i) {
      append_booking_key(keys, rows[base + i], has_vouchers);
      ends[i + 1] = keys.size();
      hashes[i] = detail::process_key_hash(std::string_view(keys).substr(ends[i]));
      __builtin_prefetch(table.slot_address(table.home(hashes[i])));
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view key = std::string_view(keys).substr(ends[i], ends[i + 1] - ends[i]);
      PurchaseRegisterEntry& row = rows[base + i];
      const auto identity_of = [&](std::size_t entry) -> std::string_view {
        held.clear();
        append_booking_key(held, rows[entry], has_vouchers);
        return held;
      };
      if (const auto booking = table.find_or_add(key, hashes[i], entries, identity_of)) {
        add_amounts(rows[*booking], row);
        continue;
      }
      if (entries != base + i) rows[entries] = std::move(row);
      ++entries;
    }
  }
  MergedRegister merged;
  merged.merged_rows = rows.size() - entries;
  rows.resize(entries);
  merged.entries = std::move(rows);
  return merged;
}

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
