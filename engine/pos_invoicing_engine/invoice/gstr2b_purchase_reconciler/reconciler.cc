#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/keyed_hash.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

// How the work is paced. A million entries make the index and the results far larger than
// the caches, so every lookup would wait for memory in turn; instead the entries go through
// in batches: first every key of a batch is normalised and hashed and its slot requested
// from memory, then the slots are read, and so on. The waits overlap.
constexpr std::size_t kBatch = 32;

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Spelled out for compilers that do not yet deduce aggregate template arguments (clang
// before 17, which the fuzz build uses).
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

void prefetch(const void* address) { __builtin_prefetch(address); }

// Asks the kernel to back [begin, begin + bytes) with 2 MiB pages where it can. Memory that
// is touched for the first time costs a page fault per 4 KiB page otherwise, and for the
// results of a large reconciliation those faults take longer than the matching itself.
// Only a hint: without transparent huge pages nothing changes.
void advise_huge_pages(const void* begin, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kHugePage - 1) & ~(kHugePage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(kHugePage - 1);
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

template <typename T>
void reserve_in_huge_pages(std::vector<T>& items, std::size_t count) {
  items.reserve(count);  // allocated, not yet touched
  advise_huge_pages(items.data(), count * sizeof(T));
}

// The normalised match keys of one batch of entries, side by side in one buffer. Each key
// is eight bytes holding the length of its GSTIN part (so that "AB" + "C" and "A" + "BC"
// differ), the normalised GSTIN, then the normalised invoice number; the hash covers all
// three.
class KeyBatch {
 public:
  explicit KeyBatch(detail::KeyHash hash_function) : hash_(hash_function) {}

  void clear() {
    bytes_.clear();
    size_ = 0;
  }

  // Adds the key of one entry; true when both parts were already normal as written.
  bool add(std::string_view gstin, std::string_view invoice_number) {
    Key& key = keys_[size_++];
    key.offset = bytes_.size();
    bytes_.append(kPrefix, '\0');
    const bool gstin_normal = append_normalized_key_part(gstin, bytes_);
    key.gstin_size = bytes_.size() - key.offset - kPrefix;
    const std::uint64_t prefix = key.gstin_size;
    std::memcpy(bytes_.data() + key.offset, &prefix, kPrefix);
    const bool invoice_normal = append_normalized_key_part(invoice_number, bytes_);
    key.size = bytes_.size() - key.offset;
    key.hash = hash_(std::string_view(bytes_).substr(key.offset, key.size));
    return gstin_normal && invoice_normal;
  }

  std::size_t size() const { return size_; }
  std::uint64_t hash(std::size_t i) const { return keys_[i].hash; }
  std::string_view gstin(std::size_t i) const {
    return std::string_view(bytes_).substr(keys_[i].offset + kPrefix, keys_[i].gstin_size);
  }
  std::string_view invoice_number(std::size_t i) const {
    const Key& key = keys_[i];
    return std::string_view(bytes_).substr(key.offset + kPrefix + key.gstin_size,
                                           key.size - kPrefix - key.gstin_size);
  }

 private:
  static constexpr std::size_t kPrefix = sizeof(std::uint64_t);
  struct Key {
    std::size_t offset = 0;  // into bytes_
    std::size_t size = 0;    // prefix included
    std::size_t gstin_size = 0;
    std::uint64_t hash = 0;
  };
  detail::KeyHash hash_;
  std::string bytes_;
  std::array<Key, kBatch> keys_{};
  std::size_t size_ = 0;
};

// The GSTR-2B lines indexed by match key: an open-addressing table with linear probing.
//
// A slot holds a tag (hash bits not used for its position) and a reference `Ref`: either
// line + 1 of a line whose key is already normal as written (compared against the line's own
// strings), or kCopied | k for the k-th normalised copy kept in `arena_`. Most keys need no
// copy, which keeps the index small.
template <typename Ref>
class Gstr2bIndex {
 public:
  // REQUIRES: lines.size() < kCopied.
  Gstr2bIndex(std::span<const Gstr2bEntry> lines, detail::KeyHash hash) : lines_(lines) {
    const std::size_t capacity =
        std::bit_ceil(std::max<std::size_t>(16, lines.size() + lines.size() / 2));
    reserve_in_huge_pages(slots_, capacity);
    slots_.resize(capacity);
    mask_ = capacity - 1;
    superseded_.resize(lines.size());

    KeyBatch batch(hash);
    std::array<Ref, kBatch> refs{};
    for (std::size_t base = 0; base < lines.size(); base += kBatch) {
      batch.clear();
      const std::size_t count = std::min(kBatch, lines.size() - base);
      for (std::size_t i = 0; i < count; ++i) {
        const Gstr2bEntry& line = lines[base + i];
        const bool normal = batch.add(line.supplier_gstin, line.invoice_number);
        refs[i] = normal ? static_cast<Ref>(base + i + 1)
                         : copy_key(base + i, batch.gstin(i), batch.invoice_number(i));
        prefetch(&slots_[batch.hash(i) & mask_]);
      }
      for (std::size_t i = 0; i < count; ++i) insert(batch.hash(i), refs[i]);
    }
  }

  std::size_t key_count() const { return key_count_; }

  // The position of the first slot at or after `pos` that may hold the key with `hash`
  // (its tag matches) or that is empty.
  std::size_t probe(std::uint64_t hash, std::size_t pos) const {
    for (;; pos = (pos + 1) & mask_) {
      const Slot& slot = slots_[pos];
      if (slot.ref == 0 || slot.tag == tag_of(hash)) return pos;
    }
  }
  std::size_t home(std::uint64_t hash) const { return hash & mask_; }
  std::size_t next(std::size_t pos) const { return (pos + 1) & mask_; }
  const void* slot_address(std::size_t pos) const { return &slots_[pos]; }

  // The line referred to by slot `pos`, or nullopt when the slot is empty.
  std::optional<std::size_t> line_at(std::size_t pos) const {
    const Ref ref = slots_[pos].ref;
    if (ref == 0) return std::nullopt;
    return line_of(ref);
  }

  // True when slot `pos` holds exactly this key.
  bool holds(std::size_t pos, std::string_view gstin, std::string_view invoice_number) const {
    const auto [held_gstin, held_invoice] = key_of(slots_[pos].ref);
    return held_gstin == gstin && held_invoice == invoice_number;
  }

  // True when a later line with the same key replaced `line`.
  bool superseded(std::size_t line) const { return superseded_[line]; }

 private:
  static constexpr Ref kCopied = Ref{1} << (std::numeric_limits<Ref>::digits - 1);

  struct Slot {
    Ref tag = 0;
    Ref ref = 0;  // 0: empty
  };
  struct CopiedKey {
    std::size_t line = 0;
    std::size_t offset = 0;  // into arena_
    std::size_t gstin_size = 0;
    std::size_t invoice_size = 0;
  };

  static Ref tag_of(std::uint64_t hash) {
    // The position uses the low bits; a narrow tag takes the high ones.
    return static_cast<Ref>(hash >> (64 - std::numeric_limits<Ref>::digits));
  }

  Ref copy_key(std::size_t line, std::string_view gstin, std::string_view invoice_number) {
    copied_.push_back(CopiedKey{line, arena_.size(), gstin.size(), invoice_number.size()});
    arena_.append(gstin);
    arena_.append(invoice_number);
    return kCopied | static_cast<Ref>(copied_.size() - 1);
  }

  std::size_t line_of(Ref ref) const {
    return (ref & kCopied) != 0 ? copied_[ref & ~kCopied].line : static_cast<std::size_t>(ref - 1);
  }

  std::pair<std::string_view, std::string_view> key_of(Ref ref) const {
    if ((ref & kCopied) != 0) {
      const CopiedKey& copy = copied_[ref & ~kCopied];
      const std::string_view arena(arena_);
      return {arena.substr(copy.offset, copy.gstin_size),
              arena.substr(copy.offset + copy.gstin_size, copy.invoice_size)};
    }
    const Gstr2bEntry& line = lines_[ref - 1];
    return {line.supplier_gstin, line.invoice_number};
  }

  void insert(std::uint64_t hash, Ref ref) {
    for (std::size_t pos = probe(hash, home(hash));; pos = probe(hash, next(pos))) {
      Slot& slot = slots_[pos];
      if (slot.ref == 0) {
        slot = Slot{tag_of(hash), ref};
        ++key_count_;
        return;
      }
      if (key_of(slot.ref) == key_of(ref)) {
        // A supplier's later line for the same invoice amends the earlier one.
        superseded_[line_of(slot.ref)] = true;
        slot.ref = ref;
        return;
      }
    }
  }

  std::span<const Gstr2bEntry> lines_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t key_count_ = 0;
  std::vector<CopiedKey> copied_;
  std::string arena_;
  std::vector<bool> superseded_;
};

template <typename Ref>
ReconciliationSummary reconcile(std::span<const Gstr2bEntry> gstr2b,
                                std::span<const PurchaseRegisterEntry> purchase_register,
                                detail::KeyHash hash) {
  const Gstr2bIndex<Ref> index(gstr2b, hash);
  ReconciliationSummary summary;
  // At most one result per register entry and one per distinct GSTR-2B key. Reserving the
  // bound costs address space only: pages that no result reaches are never touched.
  reserve_in_huge_pages(summary.results, purchase_register.size() + index.key_count());
  std::vector<bool> seen(gstr2b.size());  // by the line held under a key

  KeyBatch batch(hash);
  std::array<std::size_t, kBatch> slot{};
  for (std::size_t base = 0; base < purchase_register.size(); base += kBatch) {
    const std::size_t count = std::min(kBatch, purchase_register.size() - base);
    batch.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const PurchaseRegisterEntry& p = purchase_register[base + i];
      batch.add(p.supplier_gstin, p.invoice_number);
      prefetch(index.slot_address(index.home(batch.hash(i))));
    }
    // The first candidate slot of each key, and the line it names, on their way to cache.
    for (std::size_t i = 0; i < count; ++i) {
      slot[i] = index.probe(batch.hash(i), index.home(batch.hash(i)));
      if (const auto line = index.line_at(slot[i])) {
        prefetch(&gstr2b[*line]);
        prefetch(reinterpret_cast<const char*>(&gstr2b[*line]) + 64);
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (const auto line = index.line_at(slot[i])) prefetch(gstr2b[*line].invoice_number.data());
    }

    for (std::size_t i = 0; i < count; ++i) {
      const PurchaseRegisterEntry& p = purchase_register[base + i];
      const std::string_view gstin = batch.gstin(i);
      const std::string_view invoice_number = batch.invoice_number(i);
      std::size_t pos = slot[i];
      while (index.line_at(pos) && !index.holds(pos, gstin, invoice_number)) {
        pos = index.probe(batch.hash(i), index.next(pos));
      }
      const Money books_tax = tax_total(p);
      const std::optional<std::size_t> line = index.line_at(pos);
      if (!line) {
        summary.results.push_back(ReconciliationResult{p.supplier_gstin, p.invoice_number,
                                                       MissingInGstr2b{}, std::nullopt,
                                                       p.taxable_value, std::nullopt, books_tax});
        ++summary.missing_in_gstr2b_count;
        summary.at_risk_itc += books_tax;
        continue;
      }
      seen[*line] = true;
      const Gstr2bEntry& g = gstr2b[*line];
      const Money gstr2b_tax = tax_total(g);
      // Whole paise: both figures are meant to be exact to the paisa, so a residue below
      // half a paisa is floating-point noise, not a difference.
      const std::int64_t diff_taxable = to_paise_saturating(g.taxable_value - p.taxable_value);
      const std::int64_t diff_tax = to_paise_saturating(gstr2b_tax - books_tax);
      MatchStatus status = ExactMatch{};
      if (diff_taxable == 0 && diff_tax == 0) {
        ++summary.exact_match_count;
        summary.claimable_itc += books_tax;
      } else {
        status = ValueMismatch{diff_taxable, diff_tax};
        ++summary.value_mismatch_count;
        summary.at_risk_itc += books_tax;
      }
      summary.results.push_back(ReconciliationResult{p.supplier_gstin, p.invoice_number, status,
                                                     g.taxable_value, p.taxable_value, gstr2b_tax,
                                                     books_tax});
    }
  }

  for (std::size_t line = 0; line < gstr2b.size(); ++line) {
    if (index.superseded(line) || seen[line]) continue;
    const Gstr2bEntry& g = gstr2b[line];
    summary.results.push_back(ReconciliationResult{g.supplier_gstin, g.invoice_number,
                                                   MissingInPurchaseBooks{}, g.taxable_value,
                                                   std::nullopt, tax_total(g), std::nullopt});
    ++summary.missing_in_purchase_books_count;
  }
  summary.total_records = summary.results.size();
  return summary;
}

}  // namespace

Money tax_total(const Gstr2bEntry& entry) { return entry.igst + entry.cgst + entry.sgst; }

Money tax_total(const PurchaseRegisterEntry& entry) { return entry.igst + entry.cgst + entry.sgst; }

std::string debug_text_of(const MatchStatus& status) {
  return std::visit(
      Overloaded{
          [](const ExactMatch&) -> std::string { return "ExactMatch"; },
          [](const ValueMismatch& m) -> std::string {
            return fmt::format("ValueMismatch {{ diff_taxable: {}, diff_tax: {} }}", m.diff_taxable,
                               m.diff_tax);
          },
          [](const MissingInGstr2b&) -> std::string { return "MissingInGstr2b"; },
          [](const MissingInPurchaseBooks&) -> std::string { return "MissingInPurchaseBooks"; },
      },
      status);
}

ReconciliationSummary reconcile_2b(std::span<const Gstr2bEntry> gstr2b,
                                   std::span<const PurchaseRegisterEntry> purchase_register) {
  return detail::reconcile_2b_with(gstr2b, purchase_register, detail::process_key_hash,
                                   gstr2b.size() >= (std::size_t{1} << 31));
}

namespace detail {

std::uint64_t process_key_hash(std::string_view key_bytes) {
  return siphash_1_3(process_hash_key(), key_bytes);
}

ReconciliationSummary reconcile_2b_with(std::span<const Gstr2bEntry> gstr2b,
                                        std::span<const PurchaseRegisterEntry> purchase_register,
                                        KeyHash hash, bool wide_index) {
  return wide_index ? reconcile<std::uint64_t>(gstr2b, purchase_register, hash)
                    : reconcile<std::uint32_t>(gstr2b, purchase_register, hash);
}

}  // namespace detail

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
