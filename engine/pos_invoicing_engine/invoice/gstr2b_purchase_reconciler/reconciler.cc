#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "pos_invoicing_engine/fatal.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/field_rules.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/huge_pages.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/itc_by_head.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/keyed_hash.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/loose_number.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler_internal.h"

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

using detail::reserve_in_huge_pages;

std::uint8_t type_bits(DocumentType type) { return static_cast<std::uint8_t>(type); }

// Appends the match key of (gstin, invoice number, type) to `out`: eight bytes holding the
// length of the GSTIN part (so that "AB" + "C" and "A" + "BC" differ) with the document type
// in the highest byte, the normalised GSTIN, then the normalised invoice number. Returns the
// length of the normalised GSTIN and whether both parts were already normal as written.
std::pair<std::size_t, bool> append_key(std::string& out, std::string_view gstin,
                                        std::string_view invoice_number, DocumentType type) {
  constexpr std::size_t kPrefix = sizeof(std::uint64_t);
  const std::size_t offset = out.size();
  out.append(kPrefix, '\0');
  const bool gstin_normal = append_normalized_key_part(gstin, out);
  const std::size_t gstin_size = out.size() - offset - kPrefix;
  const std::uint64_t prefix = gstin_size | (std::uint64_t{type_bits(type)} << 56);
  std::memcpy(out.data() + offset, &prefix, kPrefix);
  const bool invoice_normal = append_normalized_key_part(invoice_number, out);
  return {gstin_size, gstin_normal && invoice_normal};
}

// The hash of a key's bytes with the document type in its two highest bits. An index slot
// keeps the high bits of the hash as its tag, so two keys whose tags agree are of one type:
// the index compares the two text parts alone.
// REQUIRES: `type` is one of the enumerators.
//
// A key with a financial year (`year`, a financial_year_tag other than 0) has the year mixed
// into its hash; the year is compared where the key's texts are.
std::uint64_t typed_hash(detail::KeyHash hash, std::string_view key_bytes, DocumentType type,
                         std::uint32_t year = 0) {
  std::uint64_t h = hash(key_bytes);
  if (year != 0) {
    // SplitMix64's finaliser of the year: keys of one text and neighbouring years land far
    // apart.
    std::uint64_t z = std::uint64_t{year} * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    h ^= z ^ (z >> 31);
  }
  return (h & (~std::uint64_t{0} >> 2)) | (std::uint64_t{type_bits(type)} << 62);
}

// The financial year a document keys under: its financial_year_tag, or 0 when the year is
// not part of the key.
std::uint32_t key_year(bool by_year, std::string_view invoice_date) {
  return by_year ? detail::financial_year_tag(invoice_date) : 0;
}

// The normalised match keys of one batch of entries, side by side in one buffer.
class KeyBatch {
 public:
  explicit KeyBatch(detail::KeyHash hash_function) : hash_(hash_function) {}

  void clear() {
    bytes_.clear();
    size_ = 0;
  }

  // Adds the key of one entry; true when both parts were already normal as written.
  // With a `year` (not 0) the key holds it too (`plain_hash` gives the hash without it).
  bool add(std::string_view gstin, std::string_view invoice_number, DocumentType type,
           std::uint32_t year = 0) {
    Key& key = keys_[size_++];
    key.offset = bytes_.size();
    const auto [gstin_size, normal] = append_key(bytes_, gstin, invoice_number, type);
    key.gstin_size = gstin_size;
    key.size = bytes_.size() - key.offset;
    key.year = year;
    key.type = type;
    key.hash = typed_hash(hash_, bytes(size_ - 1), type, year);
    return normal;
  }

  // Takes back the key added last.
  void drop_last() {
    --size_;
    bytes_.resize(keys_[size_].offset);
  }

  std::size_t size() const { return size_; }
  std::uint64_t hash(std::size_t i) const { return keys_[i].hash; }
  // Computed when asked for: only amendments need it.
  std::uint64_t plain_hash(std::size_t i) const {
    return keys_[i].year == 0 ? keys_[i].hash : typed_hash(hash_, bytes(i), keys_[i].type);
  }
  std::uint32_t year(std::size_t i) const { return keys_[i].year; }
  // The whole key, prefix included.
  std::string_view bytes(std::size_t i) const {
    return std::string_view(bytes_).substr(keys_[i].offset, keys_[i].size);
  }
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
    std::uint32_t year = 0;
    DocumentType type = DocumentType::Invoice;
  };
  detail::KeyHash hash_;
  std::string bytes_;
  std::array<Key, kBatch> keys_{};
  std::size_t size_ = 0;
};

// What became of each GSTR-2B line before the register is walked.
enum class LineFate : std::uint8_t {
  kIndexed,     // held in the index under its key (until a later line replaces it)
  kNotMatched,  // an ISD distribution or an import: counted, never matched
  kSuperseded,  // by an amendment
  kReplaced,    // by a later line with the same key
};

// The documents that the statement's amendments supersede, by the key they name (the
// amendment's supplier and type with its original number). Of several amendments of one
// document the last stands. Small: real statements amend a few documents a month.
class AmendmentTargets {
 public:
  bool empty() const { return targets_.empty(); }

  // Records `line` as the amendment of the document with this key; returns the earlier
  // amendment of that document that it displaces, if any.
  std::optional<std::size_t> add(std::string_view key_bytes, std::uint64_t hash, std::size_t line) {
    if (Target* target = find_target(key_bytes, hash)) return std::exchange(target->line, line);
    by_hash_.emplace(hash, targets_.size());
    targets_.push_back(Target{std::string(key_bytes), line});
    return std::nullopt;
  }

  // The standing amendment of the document with this key, if any.
  std::optional<std::size_t> find(std::string_view key_bytes, std::uint64_t hash) const {
    const auto [first, last] = by_hash_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (targets_[it->second].key_bytes == key_bytes) return targets_[it->second].line;
    }
    return std::nullopt;
  }

 private:
  struct Target {
    std::string key_bytes;
    std::size_t line = 0;
  };

  Target* find_target(std::string_view key_bytes, std::uint64_t hash) {
    const auto [first, last] = by_hash_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (targets_[it->second].key_bytes == key_bytes) return &targets_[it->second];
    }
    return nullptr;
  }

  std::vector<Target> targets_;
  // The hashes are the index's keyed hashes, so the map's buckets are as hard to flood.
  std::unordered_multimap<std::uint64_t, std::size_t> by_hash_;
};

// The GSTR-2B lines indexed by match key: an open-addressing table with linear probing.
//
// A slot holds a tag (hash bits not used for its position, the document type among them)
// and a reference `Ref`: either line + 1 of a line whose key is already normal as written
// (compared against the line's own strings), or kCopied | k for the k-th normalised copy
// kept in `arena_`. Most keys need no copy, which keeps the index small. References are
// 32 bits wide, which holds a statement of fewer than 2^31 lines.
class Gstr2bIndex {
 public:
  using Ref = std::uint32_t;

  // Indexes the lines of the sections that are matched, marking the others kNotMatched and
  // skipping those already marked. With `targets`, the statement's amendments, it marks the
  // lines they supersede (`superseded` counts them). Without, it stops at the first
  // amendment (`met_amendment()`): the lines it supersedes may be indexed already.
  // REQUIRES: lines.size() < kCopied; fates.size() == lines.size().
  Gstr2bIndex(std::span<const Gstr2bEntry> lines, std::vector<LineFate>& fates,
              const AmendmentTargets* targets, detail::KeyHash hash, std::uint64_t& superseded,
              bool by_year)
      : lines_(lines), fates_(fates), by_year_(by_year) {
    const std::size_t capacity =
        std::bit_ceil(std::max<std::size_t>(16, lines.size() + lines.size() / 2));
    reserve_in_huge_pages(slots_, capacity);
    slots_.resize(capacity);
    mask_ = capacity - 1;

    KeyBatch batch(hash);
    std::array<Ref, kBatch> refs{};
    for (std::size_t base = 0; base < lines.size(); base += kBatch) {
      batch.clear();
      const std::size_t count = std::min(kBatch, lines.size() - base);
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t line_index = base + i;
        if (fates[line_index] != LineFate::kIndexed) continue;
        const Gstr2bEntry& line = lines[line_index];
        if (!is_matched_section(line.section)) {
          fates[line_index] = LineFate::kNotMatched;
          continue;
        }
        if (targets == nullptr && !line.original_number.empty()) {
          met_amendment_ = true;
          return;
        }
        const bool normal = batch.add(line.supplier_gstin, line.invoice_number, line.document_type,
                                      key_year(by_year, line.invoice_date));
        const std::size_t k = batch.size() - 1;
        if (targets != nullptr && !targets->empty()) {
          // An amendment names the number it amends, not its year.
          const std::optional<std::size_t> amendment =
              targets->find(batch.bytes(k), batch.plain_hash(k));
          if (amendment && *amendment != line_index) {
            fates[line_index] = LineFate::kSuperseded;
            ++superseded;
            batch.drop_last();
            continue;
          }
        }
        refs[k] = normal ? static_cast<Ref>(line_index + 1)
                         : copy_key(line_index, batch.gstin(k), batch.invoice_number(k));
        prefetch(&slots_[batch.hash(k) & mask_]);
      }
      for (std::size_t k = 0; k < batch.size(); ++k) insert(batch.hash(k), refs[k]);
    }
  }

  bool met_amendment() const { return met_amendment_; }
  bool by_year() const { return by_year_; }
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

  // True when slot `pos`, whose tag matched, holds exactly this key (of financial year
  // `year`, when the index keys by year).
  bool holds(std::size_t pos, std::string_view gstin, std::string_view invoice_number,
             std::uint32_t year) const {
    const auto [held_gstin, held_invoice] = key_of(slots_[pos].ref);
    return held_gstin == gstin && held_invoice == invoice_number &&
           year_of(slots_[pos].ref) == year;
  }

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
    // The position uses the low bits; a narrow tag takes the high ones, where the document
    // type is.
    return static_cast<Ref>(hash >> (64 - std::numeric_limits<Ref>::digits));
  }

  Ref copy_key(std::size_t line, std::string_view gstin, std::string_view invoice_number) {
    copied_.push_back(CopiedKey{line, arena_.size(), gstin.size(), invoice_number.size()});
    arena_.append(gstin);
    arena_.append(invoice_number);
    return kCopied | static_cast<Ref>(copied_.size() - 1);
  }

  std::uint32_t year_of(Ref ref) const {
    return key_year(by_year_, lines_[line_of(ref)].invoice_date);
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
      if (key_of(slot.ref) == key_of(ref) && year_of(slot.ref) == year_of(ref)) {
        // A supplier's later line for the same invoice replaces the earlier one.
        fates_[line_of(slot.ref)] = LineFate::kReplaced;
        slot.ref = ref;
        return;
      }
    }
  }

  std::span<const Gstr2bEntry> lines_;
  std::vector<LineFate>& fates_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t key_count_ = 0;
  std::vector<CopiedKey> copied_;
  std::string arena_;
  bool by_year_ = false;
  bool met_amendment_ = false;
};

// A credit note reduces the credit: its tax counts negative in every ITC total.
Money as_itc(DocumentType type, Money tax) {
  switch (type) {
    case DocumentType::CreditNote:
      return -tax;
    case DocumentType::Invoice:
    case DocumentType::DebitNote:
      return tax;
  }
  return tax;
}

// The tolerance in whole paise: rupees times 100, rounded half away from zero. Nothing
// (0) for a tolerance that is not positive, everything for one beyond 2^64 paise.
std::uint64_t tolerance_in_paise(Money tolerance) {
  const double paise = tolerance * 100.0;
  if (!(paise > 0.0)) return 0;
  if (paise >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(std::round(paise));
}

// |difference| <= limit, for every difference including the lowest 64-bit value.
bool within(std::int64_t difference, std::uint64_t limit) {
  const auto magnitude = difference < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(difference)
                                        : static_cast<std::uint64_t>(difference);
  return magnitude <= limit;
}

// What the reconciler takes from its options, ready for use.
struct Settings {
  std::uint64_t tolerance_paise = 0;
  bool loose = false;
  bool record_sources = false;
  detail::KeyHash hash = nullptr;
  MatchRules rules{};
};

Settings settings_of(const ReconcileOptions& options, detail::KeyHash hash) {
  bool loose = false;
  switch (options.numbers) {
    case NumberMatching::Exact:
      break;
    case NumberMatching::Loose:
      loose = true;
      break;
  }
  return Settings{tolerance_in_paise(options.tolerance), loose, options.record_sources, hash,
                  options.rules};
}

// A result made straight in the storage of the vector that holds it: `emplace_back` converts
// this to the result, and the result of the conversion initialises the element itself, with
// no temporary to move from and destroy. For a million results that saving shows.
template <class Make>
struct InPlace {
  Make make;
  operator ReconciliationResult() const { return make(); }  // NOLINT(google-explicit-constructor)
};
template <class Make>
InPlace(Make) -> InPlace<Make>;

// Register entry `p` against GSTR-2B line `g`.
ReconciliationResult compare_pair(const PurchaseRegisterEntry& p, const Gstr2bEntry& g,
                                  Money books_tax, std::uint64_t tolerance_paise,
                                  const MatchRules& rules) {
  const Money gstr2b_tax = tax_total(g);
  // Whole paise: both figures are meant to be exact to the paisa, so a residue below half a
  // paisa is floating-point noise, not a difference.
  const std::int64_t diff_taxable = to_paise_saturating(g.taxable_value - p.taxable_value);
  const std::int64_t diff_tax = to_paise_saturating(gstr2b_tax - books_tax);
  const bool agree = within(diff_taxable, tolerance_paise) && within(diff_tax, tolerance_paise);
  ReconciliationResult result{
      .supplier_gstin = p.supplier_gstin,
      .invoice_number = p.invoice_number,
      .match_status =
          agree ? MatchStatus{ExactMatch{}} : MatchStatus{ValueMismatch{diff_taxable, diff_tax}},
      .gstr2b_taxable_value = g.taxable_value,
      .books_taxable_value = p.taxable_value,
      .gstr2b_tax = gstr2b_tax,
      .books_tax = books_tax,
      .document_type = p.document_type,
      .itc_available = g.itc_available,
      .within_tolerance = agree && (diff_taxable != 0 || diff_tax != 0),
      .tolerated_diff_taxable = agree ? diff_taxable : 0,
      .tolerated_diff_tax = agree ? diff_tax : 0,
      .itc_not_availed = itc_not_availed_of(p),
  };
  detail::compare_fields(rules, tolerance_paise, p, g, result);
  return result;
}

// A pair the PAN pass made: a ValueMismatch whatever its amounts, its ITC at risk until the
// booking names the GSTIN that reported the document.
void paired_by_pan(const PurchaseRegisterEntry& p, const Gstr2bEntry& g, ReconciliationResult& r) {
  r.paired_by = PairedBy::Pan;
  r.differences |= difference_bit(Difference::Gstin);
  if (normalize_key_part(p.invoice_number) != normalize_key_part(g.invoice_number)) {
    // Loose numbers: the report shows the number the statement has.
    r.gstr2b_invoice_number = g.invoice_number;
    r.differences |= difference_bit(Difference::Number);
  }
  std::string note =
      fmt::format("booked under {}; reported under {}", p.supplier_gstin, g.supplier_gstin);
  if (!r.notes.empty()) note += "; " + r.notes;
  r.notes = std::move(note);
  if (std::holds_alternative<ExactMatch>(r.match_status)) {
    r.match_status = ValueMismatch{r.tolerated_diff_taxable, r.tolerated_diff_tax};
    r.within_tolerance = false;
    r.tolerated_diff_taxable = 0;
    r.tolerated_diff_tax = 0;
  }
}

ReconciliationResult missing_in_gstr2b(const PurchaseRegisterEntry& p, Money books_tax) {
  return ReconciliationResult{
      .supplier_gstin = p.supplier_gstin,
      .invoice_number = p.invoice_number,
      .match_status = MissingInGstr2b{},
      .gstr2b_taxable_value = std::nullopt,
      .books_taxable_value = p.taxable_value,
      .gstr2b_tax = std::nullopt,
      .books_tax = books_tax,
      .document_type = p.document_type,
      .itc_not_availed = itc_not_availed_of(p),
  };
}

ReconciliationResult missing_in_books(const Gstr2bEntry& g) {
  return ReconciliationResult{
      .supplier_gstin = g.supplier_gstin,
      .invoice_number = g.invoice_number,
      .match_status = MissingInPurchaseBooks{},
      .gstr2b_taxable_value = g.taxable_value,
      .books_taxable_value = std::nullopt,
      .gstr2b_tax = tax_total(g),
      .books_tax = std::nullopt,
      .document_type = g.document_type,
      .itc_available = g.itc_available,
  };
}

// The running sums of the summary's amounts, kept exact to the paisa of each term (a total
// is the sum of the lines a report prints) and written into it once it is complete.
struct AmountTotals {
  MoneyTotal claimable_itc;
  MoneyTotal at_risk_itc;
  MoneyTotal itc_not_available;
  MoneyTotal itc_not_availed;
  MoneyTotal isd_tax;
  MoneyTotal import_tax;
  MoneyTotal rejected_in_ims_itc;

  void write_to(ReconciliationSummary& s) const {
    s.rejected_in_ims_itc = rejected_in_ims_itc.value();
    s.claimable_itc = claimable_itc.value();
    s.at_risk_itc = at_risk_itc.value();
    s.itc_not_available = itc_not_available.value();
    s.itc_not_availed = itc_not_availed.value();
    s.isd_tax = isd_tax.value();
    s.import_tax = import_tax.value();
  }
};

// Adds what `r` contributes to the counts of `s` and to the ITC totals.
void count_result(ReconciliationSummary& s, AmountTotals& totals, const ReconciliationResult& r) {
  std::visit(Overloaded{
                 [&](const ExactMatch&) {
                   ++s.exact_match_count;
                   if (r.within_tolerance) ++s.within_tolerance_count;
                 },
                 [&](const ValueMismatch&) { ++s.value_mismatch_count; },
                 [&](const MissingInGstr2b&) { ++s.missing_in_gstr2b_count; },
                 [&](const MissingInPurchaseBooks&) { ++s.missing_in_purchase_books_count; },
             },
             r.match_status);
  const ResultItc itc = itc_of(r);
  switch (itc.standing) {
    case ItcStanding::Claimable:
      totals.claimable_itc.add(itc.amount);
      break;
    case ItcStanding::AtRisk:
      totals.at_risk_itc.add(itc.amount);
      break;
    case ItcStanding::NotAvailable:
      totals.itc_not_available.add(itc.amount);
      ++s.itc_not_available_count;
      break;
    case ItcStanding::None:
      break;
  }
  if (itc.not_availed != 0.0) {
    totals.itc_not_availed.add(itc.not_availed);
    ++s.itc_not_availed_count;
  }
  if (r.paired_by == PairedBy::LooseNumber) ++s.loose_match_count;
  if (r.paired_by == PairedBy::Pan) ++s.pan_match_count;
  if (!r.suggested_match.empty()) ++s.suggestion_count;
  if (r.ambiguous_candidates > 0) ++s.ambiguous_count;
  if (r.rejected_in_ims) {
    ++s.rejected_in_ims_count;
    totals.rejected_in_ims_itc.add(itc.amount);
  }
}

// The match keys of the documents rejected in IMS (ReconcileOptions::rejected_in_ims), for
// the register entries the statement lacks. Few in any month, and looked up only for those
// entries: a plain set of the keys' bytes (with the year after them) is enough.
class RejectedKeys {
 public:
  RejectedKeys(std::span<const Gstr2bEntry> rejected, bool by_year) : by_year_(by_year) {
    for (const Gstr2bEntry& g : rejected) {
      if (!is_matched_section(g.section)) continue;
      keys_.insert(key_of(g.supplier_gstin, g.invoice_number, g.document_type, g.invoice_date));
    }
  }

  bool empty() const { return keys_.empty(); }

  bool holds(const PurchaseRegisterEntry& p) const {
    return !keys_.empty() && keys_.contains(key_of(p.supplier_gstin, p.invoice_number,
                                                   p.document_type, p.invoice_date));
  }

  // Marks `r`, a MissingInGstr2b result of `p`, when its document was rejected.
  void mark(const PurchaseRegisterEntry& p, ReconciliationResult& r) const {
    if (!holds(p)) return;
    r.rejected_in_ims = true;
    r.notes = "rejected in IMS";
  }

 private:
  std::string key_of(std::string_view gstin, std::string_view number, DocumentType type,
                     std::string_view date) const {
    std::string key;
    append_key(key, gstin, number, type);
    const std::uint32_t year = key_year(by_year_, date);
    key.append(reinterpret_cast<const char*>(&year), sizeof year);
    return key;
  }

  bool by_year_;
  std::unordered_set<std::string> keys_;
};

// Where the results go as they are made, each counted into the summary on its way: into
// the summary's own list, or to a sink a batch at a time.
class ResultOutput {
 public:
  ResultOutput(ReconciliationSummary& summary, bool record_sources, std::size_t most_results,
               const ResultSink* sink, std::size_t batch_size)
      : summary_(summary),
        record_sources_(record_sources),
        sink_(sink),
        batch_size_(std::max<std::size_t>(batch_size, 1)) {
    if (sink_ == nullptr) {
      // Reserving the bound costs address space only: pages that no result reaches are never
      // touched.
      results_ = &summary_.results;
      sources_ = &summary_.sources;
      reserve_in_huge_pages(summary_.results, most_results);
      if (record_sources_) reserve_in_huge_pages(summary_.sources, most_results);
    } else {
      results_ = &batch_.results;
      sources_ = &batch_.sources;
      refill();
    }
  }

  // Makes the next result with `make` (straight in its place); `done` counts it once the
  // caller has finished with it.
  template <class Make>
  ReconciliationResult& next(Make make) {
    return results_->emplace_back(InPlace{make});
  }

  // Counts the result `next` made last and notes where it comes from.
  void done(ResultSources sources) {
    count_result(summary_, totals_, results_->back());
    ++made_;
    if (record_sources_) sources_->push_back(sources);
    if (sink_ != nullptr && results_->size() == batch_size_) hand_over();
  }

  // The running amount totals, for what counts into them besides the results.
  AmountTotals& totals() { return totals_; }

  // Hands over what is left and completes the summary.
  void finish() {
    if (sink_ != nullptr && !results_->empty()) hand_over();
    summary_.total_records = made_;
    totals_.write_to(summary_);
  }

 private:
  void hand_over() {
    (*sink_)(batch_);
    batch_.first = made_;
    refill();
  }

  void refill() {
    batch_.results.clear();
    batch_.sources.clear();
    batch_.results.reserve(batch_size_);
    if (record_sources_) batch_.sources.reserve(batch_size_);
  }

  ReconciliationSummary& summary_;
  bool record_sources_;
  const ResultSink* sink_;
  std::size_t batch_size_;
  ResultBatch batch_;
  std::vector<ReconciliationResult>* results_ = nullptr;
  std::vector<ResultSources>* sources_ = nullptr;
  std::uint64_t made_ = 0;
  AmountTotals totals_;
};

// The targets of the statement's amendments. Of several amendments of one document the
// last stands: the earlier ones are marked superseded and counted.
AmendmentTargets find_amendment_targets(std::span<const Gstr2bEntry> gstr2b,
                                        std::vector<LineFate>& fates, detail::KeyHash hash,
                                        std::uint64_t& superseded) {
  AmendmentTargets targets;
  std::string key;
  for (std::size_t line = 0; line < gstr2b.size(); ++line) {
    const Gstr2bEntry& g = gstr2b[line];
    if (g.original_number.empty() || !is_matched_section(g.section)) continue;
    key.clear();
    append_key(key, g.supplier_gstin, g.original_number, g.document_type);
    if (const auto displaced = targets.add(key, typed_hash(hash, key, g.document_type), line)) {
      fates[*displaced] = LineFate::kSuperseded;
      ++superseded;
    }
  }
  return targets;
}

// Counts a line of a section that is never matched.
void count_unmatched_line(ReconciliationSummary& s, AmountTotals& totals, const Gstr2bEntry& g) {
  const Money itc = as_itc(g.document_type, tax_total(g));
  switch (g.section) {
    case Gstr2bSection::Isd:
    case Gstr2bSection::Isda:
      ++s.isd_count;
      totals.isd_tax.add(itc);
      break;
    case Gstr2bSection::Impg:
    case Gstr2bSection::Impgsez:
      ++s.import_count;
      totals.import_tax.add(itc);
      break;
    case Gstr2bSection::B2b:
    case Gstr2bSection::B2ba:
    case Gstr2bSection::Cdnr:
    case Gstr2bSection::Cdnra:
    case Gstr2bSection::Ecom:
    case Gstr2bSection::Ecoma:
      break;
  }
}

// A hash table of counts for the loose pass: per key, how many parties were put in under it
// and the first of them. Open addressing with linear probing over flat slots of 16 bytes, so
// that the hundreds of thousands of parties a large month leaves cost no allocation each.
// The table keeps no texts: a key is a kind (0 or 1) and a text of a party, and
// `same(first)` tells whether the slot's first party has the text looked for.
class CountTable {
 public:
  // REQUIRES: no more than `most` keys are added; fewer than 2^32 parties.
  explicit CountTable(std::size_t most) {
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, most + most / 2));
    reserve_in_huge_pages(slots_, capacity);
    slots_.resize(capacity);
    mask_ = capacity - 1;
  }

  // The count and first party of a key, or nullopt when no party has it.
  template <class Same>
  std::optional<std::pair<std::size_t, std::size_t>> find(std::uint64_t hash, unsigned kind,
                                                          Same&& same) const {
    const std::uint64_t tagged = tagged_hash(hash, kind);
    for (std::size_t pos = hash & mask_;; pos = (pos + 1) & mask_) {
      const Slot& slot = slots_[pos];
      if (slot.count == 0) return std::nullopt;
      if (slot.tagged_hash == tagged && same(slot.first)) {
        return std::pair<std::size_t, std::size_t>{slot.count, slot.first};
      }
    }
  }

  // Counts `party` under its key; returns the first party of that key.
  template <class Same>
  std::size_t add(std::uint64_t hash, unsigned kind, std::size_t party, Same&& same) {
    const std::uint64_t tagged = tagged_hash(hash, kind);
    for (std::size_t pos = hash & mask_;; pos = (pos + 1) & mask_) {
      Slot& slot = slots_[pos];
      if (slot.count == 0) {
        slot = Slot{tagged, static_cast<std::uint32_t>(party), 1};
        return party;
      }
      if (slot.tagged_hash == tagged && same(slot.first)) {
        ++slot.count;
        return slot.first;
      }
    }
  }

 private:
  struct Slot {
    std::uint64_t tagged_hash = 0;  // the hash with the kind in its lowest bit
    std::uint32_t first = 0;        // the first party put in
    std::uint32_t count = 0;        // 0: empty
  };

  static std::uint64_t tagged_hash(std::uint64_t hash, unsigned kind) {
    return (hash & ~std::uint64_t{1}) | (kind & 1U);
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// The second pass of NumberMatching::Loose.
//
// Its parties are the GSTR-2B lines that no register entry met (each a key of its own) and
// the keys of the register entries missing in GSTR-2B (entries of one key, a double booking,
// take part together, as they would have met one line together). Two parties of different
// sides agree when they have one group (normalised GSTIN and document type) and their loose
// numbers agree. Agreement is found through an index per side by (group, loose form) and by
// (group, tail): a party all of digits looks for its form among the others' forms and tails,
// any other party for its tail among their forms. The time is linear in the parties.
class LoosePass {
 public:
  // REQUIRES: at most `entries` entries and `lines` lines are added.
  // With `by_year`, a group is also one financial year.
  LoosePass(detail::KeyHash hash, std::size_t entries, std::size_t lines, bool by_year)
      : hash_(hash),
        by_year_(by_year),
        keys_(entries),
        entry_index_(2 * entries),
        line_index_(2 * lines) {
    if (std::max(entries, lines) >= std::numeric_limits<std::uint32_t>::max()) {
      fatal("loose numbers: 2^32 or more parties on one side");
    }
    entry_parties_.reserve(entries);
    line_parties_.reserve(lines);
  }

  // Adds register entry `entry`, missing in GSTR-2B.
  void add_entry(std::size_t entry, const PurchaseRegisterEntry& p) {
    const std::uint32_t group =
        group_of(p.supplier_gstin, p.document_type, key_year(by_year_, p.invoice_date));
    const std::size_t offset = numbers_.size();
    append_normalized_key_part(p.invoice_number, numbers_);
    const std::string_view number = std::string_view(numbers_).substr(offset);
    scratch_.assign(reinterpret_cast<const char*>(&group), sizeof group);
    scratch_.append(number);
    const auto same_key = [&](std::size_t party) {
      const Party& known = entry_parties_[party];
      return known.group == group && number_of(known) == number;
    };
    const std::size_t party = keys_.add(hash_(scratch_), 0, entry_parties_.size(), same_key);
    if (party == entry_parties_.size()) {
      entry_parties_.push_back(Party{group, loose_invoice_number(number), offset, number.size()});
      index(entry_index_, entry_parties_, party);
    } else {
      numbers_.resize(offset);  // known already
    }
    entries_.push_back(Member{entry, party});
  }

  // Adds GSTR-2B line `line`, missing in the register. Lines come in list order.
  void add_line(std::size_t line, const Gstr2bEntry& g) {
    line_parties_.push_back(
        Party{group_of(g.supplier_gstin, g.document_type, key_year(by_year_, g.invoice_date)),
              loose_invoice_number(g.invoice_number)});
    index(line_index_, line_parties_, line_parties_.size() - 1);
    lines_.push_back(line);
  }

  bool has_both_sides() const { return !entries_.empty() && !lines_.empty(); }

  // Finds each party's candidates on the other side.
  void find_candidates() {
    for (Party& party : entry_parties_) look_up(line_index_, line_parties_, party);
    for (Party& party : line_parties_) look_up(entry_index_, entry_parties_, party);
  }

  // Calls pair(entry, line) for every register entry that pairs, in register order, and
  // ambiguous(entry, candidates) for every entry left with candidates.
  template <class Pair, class Ambiguous>
  void for_each_entry(Pair&& pair, Ambiguous&& ambiguous) const {
    for (const Member& member : entries_) {
      const Party& party = entry_parties_[member.party];
      if (pairs(party, line_parties_)) {
        pair(member.entry, lines_[party.candidate]);
      } else if (party.candidates > 0) {
        ambiguous(member.entry, party.candidates);
      }
    }
  }

  // The candidates of each GSTR-2B line that stays unpaired, by line, in list order.
  std::vector<std::pair<std::size_t, std::size_t>> ambiguous_lines() const {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t i = 0; i < line_parties_.size(); ++i) {
      const Party& party = line_parties_[i];
      if (party.candidates > 0 && !pairs(party, entry_parties_)) {
        found.emplace_back(lines_[i], party.candidates);
      }
    }
    return found;
  }

 private:
  // What an index key names: a party's loose form, or its tail.
  enum class Part : std::uint8_t { kForm = 0, kTail = 1 };

  struct Party {
    std::uint32_t group = 0;
    std::string form;               // loose invoice number
    std::size_t number_offset = 0;  // register parties: the normalised number in numbers_
    std::size_t number_size = 0;
    std::size_t candidates = 0;
    std::size_t candidate = 0;  // the one candidate, when there is one
  };
  struct Member {
    std::size_t entry = 0;
    std::size_t party = 0;
  };

  static std::string_view part_of(const Party& party, Part part) {
    return part == Part::kForm ? std::string_view(party.form) : loose_number_tail(party.form);
  }

  std::string_view number_of(const Party& party) const {
    return std::string_view(numbers_).substr(party.number_offset, party.number_size);
  }

  // The id of the group of (GSTIN, type); groups are few (suppliers times types).
  std::uint32_t group_of(std::string_view gstin, DocumentType type, std::uint32_t year) {
    scratch_.clear();
    append_key(scratch_, gstin, {}, type);
    scratch_.append(reinterpret_cast<const char*>(&year), sizeof year);
    const auto [it, added] =
        group_ids_.try_emplace(scratch_, static_cast<std::uint32_t>(group_ids_.size()));
    return it->second;
  }

  std::uint64_t hash_of(std::uint32_t group, Part part, std::string_view text) {
    scratch_.assign(reinterpret_cast<const char*>(&group), sizeof group);
    scratch_.push_back(part == Part::kForm ? 'F' : 'T');
    scratch_.append(text);
    return hash_(scratch_);
  }

  // Puts party `id` of `parties` into `table` under its form and, if it has one, its tail.
  void index(CountTable& table, const std::vector<Party>& parties, std::size_t id) {
    const Party& party = parties[id];
    if (party.form.empty()) return;  // agrees with nothing
    for (const Part part : {Part::kForm, Part::kTail}) {
      const std::string_view text = part_of(party, part);
      if (text.empty()) continue;
      table.add(hash_of(party.group, part, text), static_cast<unsigned>(part), id,
                [&](std::size_t first) {
                  return parties[first].group == party.group &&
                         part_of(parties[first], part) == text;
                });
    }
  }

  // The three lookups find disjoint sets of parties: a party found by its form equal to
  // this form is all digits exactly when this one is, so it has no tail; and so on.
  void look_up(const CountTable& other, const std::vector<Party>& others, Party& party) {
    if (party.form.empty()) return;
    const auto take = [&](Part part, std::string_view text) {
      const auto found = other.find(
          hash_of(party.group, part, text), static_cast<unsigned>(part), [&](std::size_t first) {
            return others[first].group == party.group && part_of(others[first], part) == text;
          });
      if (!found) return;
      if (party.candidates == 0) party.candidate = found->second;
      party.candidates += found->first;
    };
    take(Part::kForm, party.form);
    if (is_all_digits(party.form)) take(Part::kTail, party.form);
    if (const std::string_view tail = loose_number_tail(party.form); !tail.empty()) {
      take(Part::kForm, tail);
    }
  }

  // A pair is made only when each of the two is the other's one candidate.
  static bool pairs(const Party& party, const std::vector<Party>& other_side) {
    return party.candidates == 1 && other_side[party.candidate].candidates == 1;
  }

  detail::KeyHash hash_;
  bool by_year_ = false;
  std::unordered_map<std::string, std::uint32_t> group_ids_;
  CountTable keys_;  // register parties by exact key
  CountTable entry_index_;
  CountTable line_index_;
  std::vector<Party> entry_parties_;
  std::vector<Party> line_parties_;
  std::vector<Member> entries_;
  std::vector<std::size_t> lines_;
  std::string numbers_;  // the normalised numbers of the register parties
  std::string scratch_;
};

std::uint32_t saturated_count(std::size_t count) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

// The statement indexed under one hash: what a reconciliation needs of the GSTR-2B side
// before it walks the register. Only read once built.
struct IndexedLines {
  IndexedLines(std::span<const Gstr2bEntry> gstr2b, detail::KeyHash key_hash, bool by_year)
      : lines(gstr2b), hash(key_hash), fates(gstr2b.size(), LineFate::kIndexed) {
    // Most statements amend nothing and are indexed in one pass. One that does is indexed
    // again once its amendments are known, since what they supersede may stand before them.
    index.emplace(lines, fates, nullptr, hash, superseded, by_year);
    if (index->met_amendment()) {
      index.reset();
      std::fill(fates.begin(), fates.end(), LineFate::kIndexed);
      const AmendmentTargets targets = find_amendment_targets(lines, fates, hash, superseded);
      index.emplace(lines, fates, &targets, hash, superseded, by_year);
    }
  }
  // The index refers to `fates`: the object stays where it is built.
  IndexedLines(const IndexedLines&) = delete;
  IndexedLines& operator=(const IndexedLines&) = delete;

  std::span<const Gstr2bEntry> lines;
  detail::KeyHash hash;
  std::vector<LineFate> fates;
  std::uint64_t superseded = 0;
  std::optional<Gstr2bIndex> index;
};

// What the passes after the key and the loose numbers (MatchRules) found, by register entry
// and by GSTR-2B line; each vector is empty when its pass did not run.
struct LaterPasses {
  std::vector<bool> pan_paired;              // by entry: paired by the PAN pass
  std::vector<std::size_t> suggested_line;   // by entry: its suggestion, or kNone
  std::vector<std::size_t> suggested_entry;  // by line: its suggestion, or kNone
  std::vector<std::string> entry_notes;      // by entry: why it stays missing
  std::vector<std::string> line_notes;       // by line: why it stays missing
};

// The line of the statement held under (gstin, number, type) in financial year `year`.
std::optional<std::size_t> find_line(const Gstr2bIndex& index, detail::KeyHash hash,
                                     std::string_view gstin, std::string_view number,
                                     DocumentType type, std::uint32_t year) {
  KeyBatch batch(hash);
  batch.add(gstin, number, type, year);
  std::size_t pos = index.probe(batch.hash(0), index.home(batch.hash(0)));
  while (index.line_at(pos) &&
         !index.holds(pos, batch.gstin(0), batch.invoice_number(0), batch.year(0))) {
    pos = index.probe(batch.hash(0), index.next(pos));
  }
  return index.line_at(pos);
}

// A text key of (text, document type, financial year) for the small maps below.
std::string group_key(std::string_view text, DocumentType type, std::uint32_t year) {
  std::string key(text);
  key.push_back(static_cast<char>(type_bits(type)));
  key.append(reinterpret_cast<const char*>(&year), sizeof year);
  return key;
}

// MatchRules::pan_pass over the entries and lines still unmatched: one bucket per (PAN,
// type, year, number as compared); a bucket of one entry and one line of different GSTINs
// pairs them.
void pan_pass(std::span<const PurchaseRegisterEntry> books, std::span<const Gstr2bEntry> gstr2b,
              const std::vector<std::size_t>& entries, const std::vector<std::size_t>& lines,
              bool loose, bool by_year, std::vector<std::size_t>& met, std::vector<bool>& seen,
              std::vector<bool>& pan_paired) {
  struct Bucket {
    std::size_t entries = 0;
    std::size_t lines = 0;
    std::size_t entry = 0;
    std::size_t line = 0;
    std::string entry_gstin;
    std::string line_gstin;
  };
  std::unordered_map<std::string, Bucket> buckets;
  const auto key_of = [&](std::string_view gstin, std::string_view number, DocumentType type,
                          std::string_view date, std::string& normal_gstin) -> std::string {
    normal_gstin = normalize_key_part(gstin);
    const std::string_view pan = detail::pan_of(normal_gstin);
    if (pan.empty()) return {};
    std::string form = normalize_key_part(number);
    if (loose) {
      std::string loose_form = loose_invoice_number(form);
      if (!loose_form.empty()) form = std::move(loose_form);
    }
    if (form.empty()) return {};
    return group_key(pan, type, key_year(by_year, date)) + form;
  };
  std::string gstin;
  for (const std::size_t e : entries) {
    const PurchaseRegisterEntry& p = books[e];
    const std::string key =
        key_of(p.supplier_gstin, p.invoice_number, p.document_type, p.invoice_date, gstin);
    if (key.empty()) continue;
    Bucket& b = buckets[key];
    if (b.entries++ == 0) {
      b.entry = e;
      b.entry_gstin = gstin;
    }
  }
  if (buckets.empty()) return;
  for (const std::size_t l : lines) {
    const Gstr2bEntry& g = gstr2b[l];
    const std::string key =
        key_of(g.supplier_gstin, g.invoice_number, g.document_type, g.invoice_date, gstin);
    if (key.empty()) continue;
    const auto it = buckets.find(key);
    if (it == buckets.end()) continue;
    if (it->second.lines++ == 0) {
      it->second.line = l;
      it->second.line_gstin = gstin;
    }
  }
  for (const auto& [key, b] : buckets) {
    if (b.entries != 1 || b.lines != 1 || b.entry_gstin == b.line_gstin) continue;
    met[b.entry] = b.line;
    seen[b.line] = true;
    pan_paired[b.entry] = true;
  }
}

// Floor of a / b for b > 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// MatchRules::suggestions over the entries and lines still unmatched. Lines are bucketed by
// supplier, type and taxable value in steps of the tolerance plus a paisa, so an entry looks
// at three buckets only: two amounts that agree within the tolerance round to whole paise at
// most a step apart (saturation only brings them closer). A tolerance beyond 2^62 paise
// makes one bucket. Amounts that are not finite agree with nothing here.
void suggest(std::span<const PurchaseRegisterEntry> books, std::span<const Gstr2bEntry> gstr2b,
             const std::vector<std::size_t>& entries, const std::vector<std::size_t>& lines,
             std::uint64_t tolerance_paise, LaterPasses& passes) {
  constexpr std::int64_t kMostDays = 10;
  const bool one_bucket = tolerance_paise >= (std::uint64_t{1} << 62);
  const std::int64_t step = one_bucket ? 1 : static_cast<std::int64_t>(tolerance_paise) + 1;
  const auto bucket_of = [&](Money taxable) {
    return one_bucket ? 0 : floor_div(to_paise_saturating(taxable), step);
  };
  const auto finite = [](Money taxable, Money tax) {
    return std::isfinite(taxable) && std::isfinite(tax);
  };
  const auto bucket_key = [](std::string_view gstin, DocumentType type, std::int64_t bucket) {
    return group_key(normalize_key_part(gstin), type, 0) +
           std::string(reinterpret_cast<const char*>(&bucket), sizeof bucket);
  };
  std::unordered_map<std::string, std::vector<std::size_t>> by_bucket;
  for (const std::size_t l : lines) {
    const Gstr2bEntry& g = gstr2b[l];
    if (!detail::day_number(g.invoice_date) || !finite(g.taxable_value, tax_total(g))) continue;
    by_bucket[bucket_key(g.supplier_gstin, g.document_type, bucket_of(g.taxable_value))].push_back(
        l);
  }
  if (by_bucket.empty()) return;
  std::vector<std::uint32_t> line_count(gstr2b.size());
  std::vector<std::size_t> line_candidate(gstr2b.size(), ResultSources::kNone);
  std::vector<std::size_t> entry_candidate(books.size(), ResultSources::kNone);
  for (const std::size_t e : entries) {
    const PurchaseRegisterEntry& p = books[e];
    const auto day = detail::day_number(p.invoice_date);
    const Money tax = tax_total(p);
    if (!day || !finite(p.taxable_value, tax)) continue;
    std::size_t found = 0;
    std::size_t candidate = ResultSources::kNone;
    const std::int64_t home = bucket_of(p.taxable_value);
    for (int side = -1; side <= 1; ++side) {
      constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
      constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
      if ((one_bucket && side != 0) || (side < 0 && home == kLeast) ||
          (side > 0 && home == kMost)) {
        continue;
      }
      const std::int64_t bucket = home + side;
      const auto it = by_bucket.find(bucket_key(p.supplier_gstin, p.document_type, bucket));
      if (it == by_bucket.end()) continue;
      for (const std::size_t l : it->second) {
        const Gstr2bEntry& g = gstr2b[l];
        const auto line_day = detail::day_number(g.invoice_date);
        if (!within(to_paise_saturating(g.taxable_value - p.taxable_value), tolerance_paise) ||
            !within(to_paise_saturating(tax_total(g) - tax), tolerance_paise) ||
            std::abs(*line_day - *day) > kMostDays) {
          continue;
        }
        ++found;
        candidate = l;
        if (line_count[l]++ == 0) line_candidate[l] = e;
      }
    }
    if (found == 1) entry_candidate[e] = candidate;
  }
  passes.suggested_line.assign(books.size(), ResultSources::kNone);
  passes.suggested_entry.assign(gstr2b.size(), ResultSources::kNone);
  for (const std::size_t e : entries) {
    const std::size_t l = entry_candidate[e];
    if (l == ResultSources::kNone || line_count[l] != 1) continue;
    passes.suggested_line[e] = l;
    passes.suggested_entry[l] = e;
  }
}

// MatchRules::explain_missing: the notes of the entries and lines left missing.
void explain_missing(std::span<const PurchaseRegisterEntry> books,
                     std::span<const Gstr2bEntry> gstr2b, const std::vector<LineFate>& fates,
                     const Gstr2bIndex& index, detail::KeyHash hash,
                     const std::vector<std::size_t>& entries, const std::vector<std::size_t>& lines,
                     const std::vector<std::uint32_t>& loose_candidates, LaterPasses& passes) {
  if (!entries.empty()) {
    passes.entry_notes.resize(books.size());
    // The statement's documents by supplier, and the loose numbers of those left unmatched.
    // A statement lists each supplier's documents together: the normalised GSTIN of the
    // line before serves most lines.
    // With them, what the statement says of the supplier's GSTR-1: the first of its lines
    // that says anything.
    struct SupplierDocuments {
      std::uint64_t count = 0;
      SupplierReturnStatus filing{};
    };
    std::unordered_map<std::string, SupplierDocuments> documents;
    std::string_view last_gstin;
    SupplierDocuments* last_count = nullptr;
    for (std::size_t l = 0; l < gstr2b.size(); ++l) {
      if (fates[l] != LineFate::kIndexed) continue;
      const std::string& gstin = gstr2b[l].supplier_gstin;
      if (last_count == nullptr || gstin != last_gstin) {
        last_count = &documents[normalize_key_part(gstin)];
        last_gstin = gstin;
      }
      ++last_count->count;
      if (last_count->filing.gstr1 == FilingStatus::Unknown) {
        last_count->filing = gstr2b[l].supplier_status;
      }
    }
    std::unordered_map<std::string, std::uint64_t> near;
    for (const std::size_t l : lines) {
      const std::string form = loose_invoice_number(gstr2b[l].invoice_number);
      if (!form.empty()) ++near[normalize_key_part(gstr2b[l].supplier_gstin) + '\0' + form];
    }
    for (const std::size_t e : entries) {
      const PurchaseRegisterEntry& p = books[e];
      std::string& note = passes.entry_notes[e];
      const std::uint32_t year = key_year(index.by_year(), p.invoice_date);
      if (year != 0) {
        for (const std::uint32_t other : {year - 1, year + 1}) {
          if (other == 0) continue;
          if (find_line(index, hash, p.supplier_gstin, p.invoice_number, p.document_type, other)) {
            note = fmt::format("number in the statement under financial year {}",
                               detail::financial_year_text(other));
            break;
          }
        }
        if (!note.empty()) continue;
      }
      const std::string gstin = normalize_key_part(p.supplier_gstin);
      const auto it = documents.find(gstin);
      if (it == documents.end()) {
        note = "supplier not in the statement";
        continue;
      }
      const std::string form = loose_invoice_number(p.invoice_number);
      const auto close = form.empty() ? near.end() : near.find(gstin + '\0' + form);
      // The loose pass's candidates are near too (it also compares the numbers' tails).
      const std::uint64_t near_count =
          std::max<std::uint64_t>(close == near.end() ? 0 : close->second,
                                  loose_candidates.empty() ? 0 : loose_candidates[e]);
      const std::uint64_t count = it->second.count;
      note = near_count == 0
                 ? fmt::format(
                       "supplier has {} document{} in the statement, none with a number "
                       "near this one",
                       count, count == 1 ? "" : "s")
                 : fmt::format(
                       "supplier has {} document{} in the statement, {} with a number "
                       "near this one",
                       count, count == 1 ? "" : "s", near_count);
      // A GSTR-2A says whether the supplier has filed its GSTR-1 for the period: documents
      // it has not filed yet may still come.
      const SupplierReturnStatus& filing = it->second.filing;
      if (filing.gstr1 == FilingStatus::NotFiled) {
        note += "; GSTR-1 not filed";
      } else if (filing.gstr1 == FilingStatus::Filed && filing.gstr1_filed_on != 0) {
        note += fmt::format("; GSTR-1 filed on {}", filing_date_text(filing.gstr1_filed_on));
      }
    }
  }
  if (!lines.empty()) {
    passes.line_notes.resize(gstr2b.size());
    std::unordered_map<std::string, std::uint64_t> entries_of;
    for (const std::size_t l : lines)
      entries_of.emplace(normalize_key_part(gstr2b[l].supplier_gstin), 0);
    std::string_view last_gstin;
    std::uint64_t* last_count = nullptr;
    bool last_known = false;
    for (const PurchaseRegisterEntry& p : books) {
      if (!last_known || p.supplier_gstin != last_gstin) {
        const auto it = entries_of.find(normalize_key_part(p.supplier_gstin));
        last_count = it == entries_of.end() ? nullptr : &it->second;
        last_gstin = p.supplier_gstin;
        last_known = true;
      }
      if (last_count != nullptr) ++*last_count;
    }
    for (const std::size_t l : lines) {
      const std::uint64_t count = entries_of[normalize_key_part(gstr2b[l].supplier_gstin)];
      passes.line_notes[l] = count == 0
                                 ? std::string("supplier has no entries in the register")
                                 : fmt::format("supplier has {} other entr{} in the register",
                                               count, count == 1 ? "y" : "ies");
    }
  }
}

ReconciliationSummary reconcile(const IndexedLines& indexed,
                                std::span<const PurchaseRegisterEntry> purchase_register,
                                const Settings& settings, const ResultSink* sink,
                                std::size_t batch_size, const RejectedKeys& rejected) {
  ReconciliationSummary summary;
  summary.superseded_count = indexed.superseded;
  const std::span<const Gstr2bEntry> gstr2b = indexed.lines;
  const std::vector<LineFate>& fates = indexed.fates;
  const Gstr2bIndex& index = *indexed.index;

  // At most one result per register entry and one per distinct GSTR-2B key.
  ResultOutput out(summary, settings.record_sources, purchase_register.size() + index.key_count(),
                   sink, batch_size);
  std::vector<bool> seen(gstr2b.size());  // by the line held under a key
  // With loose numbers the second pass may still pair what the key left, so the entries'
  // results wait until it is done: meanwhile each entry keeps the line its key met, if any.
  const MatchRules& rules = settings.rules;
  const bool deferred =
      settings.loose || rules.pan_pass || rules.suggestions || rules.explain_missing;
  std::vector<std::size_t> met;
  if (deferred) met.assign(purchase_register.size(), ResultSources::kNone);
  std::vector<std::size_t> left_over;  // register entries missing in GSTR-2B, when loose

  KeyBatch batch(settings.hash);
  std::array<std::size_t, kBatch> slot{};
  for (std::size_t base = 0; base < purchase_register.size(); base += kBatch) {
    const std::size_t count = std::min(kBatch, purchase_register.size() - base);
    batch.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const PurchaseRegisterEntry& p = purchase_register[base + i];
      batch.add(p.supplier_gstin, p.invoice_number, p.document_type,
                key_year(index.by_year(), p.invoice_date));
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
      const std::size_t entry = base + i;
      const std::string_view gstin = batch.gstin(i);
      const std::string_view invoice_number = batch.invoice_number(i);
      std::size_t pos = slot[i];
      while (index.line_at(pos) && !index.holds(pos, gstin, invoice_number, batch.year(i))) {
        pos = index.probe(batch.hash(i), index.next(pos));
      }
      const std::optional<std::size_t> line = index.line_at(pos);
      if (line) seen[*line] = true;
      if (deferred) {
        if (line) {
          met[entry] = *line;
        } else {
          left_over.push_back(entry);
        }
        continue;
      }
      const PurchaseRegisterEntry& p = purchase_register[entry];
      const Money books_tax = tax_total(p);
      if (line) {
        const Gstr2bEntry& g = gstr2b[*line];
        out.next([&] {
          return compare_pair(p, g, books_tax, settings.tolerance_paise, settings.rules);
        });
      } else {
        rejected.mark(p, out.next([&] { return missing_in_gstr2b(p, books_tax); }));
      }
      out.done({line.value_or(ResultSources::kNone), entry});
    }
  }

  std::vector<std::pair<std::size_t, std::size_t>> ambiguous_lines;
  LaterPasses passes;
  if (deferred) {
    std::vector<bool> loosely_paired;
    std::vector<std::uint32_t> candidates_of;  // of entries left unpaired
    if (settings.loose && !left_over.empty()) {
      std::vector<std::size_t> unmet;
      for (std::size_t line = 0; line < gstr2b.size(); ++line) {
        if (fates[line] == LineFate::kIndexed && !seen[line]) unmet.push_back(line);
      }
      LoosePass loose(settings.hash, left_over.size(), unmet.size(), index.by_year());
      for (const std::size_t entry : left_over) loose.add_entry(entry, purchase_register[entry]);
      for (const std::size_t line : unmet) loose.add_line(line, gstr2b[line]);
      if (loose.has_both_sides()) {
        loose.find_candidates();
        loosely_paired.resize(purchase_register.size());
        candidates_of.resize(purchase_register.size());
        loose.for_each_entry(
            [&](std::size_t entry, std::size_t line) {
              met[entry] = line;
              loosely_paired[entry] = true;
              seen[line] = true;
            },
            [&](std::size_t entry, std::size_t candidates) {
              candidates_of[entry] = saturated_count(candidates);
            });
        ambiguous_lines = loose.ambiguous_lines();
      }
    }
    if (rules.pan_pass || rules.suggestions || rules.explain_missing) {
      // What the passes before left unmatched, on both sides.
      const auto still_missing = [&] {
        std::erase_if(left_over,
                      [&](std::size_t entry) { return met[entry] != ResultSources::kNone; });
        std::vector<std::size_t> lines;
        for (std::size_t line = 0; line < gstr2b.size(); ++line) {
          if (fates[line] == LineFate::kIndexed && !seen[line]) lines.push_back(line);
        }
        return lines;
      };
      std::vector<std::size_t> unmet = still_missing();
      if (rules.pan_pass && !left_over.empty() && !unmet.empty()) {
        passes.pan_paired.resize(purchase_register.size());
        pan_pass(purchase_register, gstr2b, left_over, unmet, settings.loose, index.by_year(), met,
                 seen, passes.pan_paired);
        unmet = still_missing();
      }
      if (rules.suggestions && !left_over.empty() && !unmet.empty()) {
        suggest(purchase_register, gstr2b, left_over, unmet, settings.tolerance_paise, passes);
      }
      if (rules.explain_missing) {
        explain_missing(purchase_register, gstr2b, fates, index, settings.hash, left_over, unmet,
                        candidates_of, passes);
      }
    }
    constexpr std::size_t kAhead = 8;
    for (std::size_t entry = 0; entry < purchase_register.size(); ++entry) {
      if (entry + kAhead < met.size() && met[entry + kAhead] != ResultSources::kNone) {
        prefetch(&gstr2b[met[entry + kAhead]]);
      }
      const PurchaseRegisterEntry& p = purchase_register[entry];
      const Money books_tax = tax_total(p);
      const std::size_t line = met[entry];
      if (line != ResultSources::kNone) {
        const Gstr2bEntry& g = gstr2b[line];
        ReconciliationResult& r = out.next([&] {
          return compare_pair(p, g, books_tax, settings.tolerance_paise, settings.rules);
        });
        if (!loosely_paired.empty() && loosely_paired[entry]) {
          r.paired_by = PairedBy::LooseNumber;
          r.gstr2b_invoice_number = g.invoice_number;
          if (rules.fields) r.differences |= difference_bit(Difference::Number);
        } else if (!passes.pan_paired.empty() && passes.pan_paired[entry]) {
          paired_by_pan(p, g, r);
        }
      } else {
        ReconciliationResult& r = out.next([&] { return missing_in_gstr2b(p, books_tax); });
        if (!candidates_of.empty()) r.ambiguous_candidates = candidates_of[entry];
        if (!passes.suggested_line.empty() &&
            passes.suggested_line[entry] != ResultSources::kNone) {
          r.suggested_match = gstr2b[passes.suggested_line[entry]].invoice_number;
        }
        if (!passes.entry_notes.empty()) r.notes = std::move(passes.entry_notes[entry]);
        rejected.mark(p, r);
      }
      out.done({line, entry});
    }
  }

  auto next_ambiguous = ambiguous_lines.begin();
  for (std::size_t line = 0; line < gstr2b.size(); ++line) {
    if (fates[line] == LineFate::kNotMatched)
      count_unmatched_line(summary, out.totals(), gstr2b[line]);
    if (fates[line] != LineFate::kIndexed || seen[line]) continue;
    const Gstr2bEntry& g = gstr2b[line];
    ReconciliationResult& r = out.next([&] { return missing_in_books(g); });
    if (next_ambiguous != ambiguous_lines.end() && next_ambiguous->first == line) {
      r.ambiguous_candidates = saturated_count(next_ambiguous->second);
      ++next_ambiguous;
    }
    if (!passes.suggested_entry.empty() && passes.suggested_entry[line] != ResultSources::kNone) {
      r.suggested_match = purchase_register[passes.suggested_entry[line]].invoice_number;
    }
    if (!passes.line_notes.empty()) r.notes = std::move(passes.line_notes[line]);
    out.done({line, ResultSources::kNone});
  }
  out.finish();
  return summary;
}

}  // namespace

Money tax_total(const Gstr2bEntry& entry) {
  const Money heads = entry.igst + entry.cgst + entry.sgst;
  return entry.cess == 0.0 ? heads : heads + entry.cess;
}

Money tax_total(const PurchaseRegisterEntry& entry) {
  const Money heads = entry.igst + entry.cgst + entry.sgst;
  return entry.cess == 0.0 ? heads : heads + entry.cess;
}

bool is_matched_section(Gstr2bSection section) {
  switch (section) {
    case Gstr2bSection::B2b:
    case Gstr2bSection::B2ba:
    case Gstr2bSection::Cdnr:
    case Gstr2bSection::Cdnra:
    case Gstr2bSection::Ecom:
    case Gstr2bSection::Ecoma:
      return true;
    case Gstr2bSection::Isd:
    case Gstr2bSection::Isda:
    case Gstr2bSection::Impg:
    case Gstr2bSection::Impgsez:
      return false;
  }
  return false;
}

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

ResultItc itc_of(const ReconciliationResult& result) {
  const Money amount = result.books_tax ? as_itc(result.document_type, *result.books_tax) : 0.0;
  // Credit the books claim: what they did not avail of it is neither claimable nor at
  // risk, and counts on its own.
  const auto claimed = [&](ItcStanding standing) {
    if (result.itc_not_availed == 0.0) return ResultItc{standing, amount};
    const Money not_availed = as_itc(result.document_type, result.itc_not_availed);
    return ResultItc{standing, amount - not_availed, not_availed};
  };
  return std::visit(Overloaded{
                        [&](const ExactMatch&) {
                          return result.itc_available
                                     ? claimed(ItcStanding::Claimable)
                                     : ResultItc{ItcStanding::NotAvailable, amount};
                        },
                        [&](const ValueMismatch&) {
                          return result.itc_available
                                     ? claimed(ItcStanding::AtRisk)
                                     : ResultItc{ItcStanding::NotAvailable, amount};
                        },
                        [&](const MissingInGstr2b&) { return claimed(ItcStanding::AtRisk); },
                        [](const MissingInPurchaseBooks&) {
                          return ResultItc{ItcStanding::None, 0.0};
                        },
                    },
                    result.match_status);
}

std::optional<PaiseDifferences> paise_differences(const ReconciliationResult& result) {
  return std::visit(
      Overloaded{
          [&](const ExactMatch&) -> std::optional<PaiseDifferences> {
            return PaiseDifferences{result.tolerated_diff_taxable, result.tolerated_diff_tax};
          },
          [](const ValueMismatch& m) -> std::optional<PaiseDifferences> {
            return PaiseDifferences{m.diff_taxable, m.diff_tax};
          },
          [](const MissingInGstr2b&) -> std::optional<PaiseDifferences> { return std::nullopt; },
          [](const MissingInPurchaseBooks&) -> std::optional<PaiseDifferences> {
            return std::nullopt;
          },
      },
      result.match_status);
}

ReconciliationSummary reconcile_2b(std::span<const Gstr2bEntry> gstr2b,
                                   std::span<const PurchaseRegisterEntry> purchase_register) {
  return reconcile_2b(IndexedGstr2b(gstr2b), purchase_register, ReconcileOptions{});
}

struct IndexedGstr2b::State {
  State(std::span<const Gstr2bEntry> gstr2b, detail::KeyHash hash, bool by_year)
      : indexed(gstr2b, hash, by_year) {}
  IndexedLines indexed;
};

IndexedGstr2b::IndexedGstr2b(std::span<const Gstr2bEntry> gstr2b, bool financial_year_in_key)
    : IndexedGstr2b(IndexedGstr2bAccess::with_hash(gstr2b, detail::process_key_hash,
                                                   financial_year_in_key)) {}

IndexedGstr2b::IndexedGstr2b(std::unique_ptr<const State> state) : state_(std::move(state)) {}

IndexedGstr2b::IndexedGstr2b(IndexedGstr2b&&) noexcept = default;
IndexedGstr2b& IndexedGstr2b::operator=(IndexedGstr2b&&) noexcept = default;
IndexedGstr2b::~IndexedGstr2b() = default;

std::span<const Gstr2bEntry> IndexedGstr2b::lines() const { return state_->indexed.lines; }

IndexedGstr2b IndexedGstr2bAccess::with_hash(std::span<const Gstr2bEntry> gstr2b,
                                             detail::KeyHash hash, bool financial_year_in_key) {
  if (gstr2b.size() > IndexedGstr2b::kMaxLines) {
    fatal(fmt::format("GSTR-2B index: {} lines, more than the {} it can refer to", gstr2b.size(),
                      IndexedGstr2b::kMaxLines));
  }
  return IndexedGstr2b(
      std::make_unique<const IndexedGstr2b::State>(gstr2b, hash, financial_year_in_key));
}

ReconciliationSummary reconcile_2b(const IndexedGstr2b& gstr2b,
                                   std::span<const PurchaseRegisterEntry> purchase_register,
                                   const ReconcileOptions& options) {
  const IndexedLines& indexed = gstr2b.state_->indexed;
  const ResultSink* sink = options.result_sink ? &options.result_sink : nullptr;
  const RejectedKeys rejected(options.rejected_in_ims, indexed.index->by_year());
  return reconcile(indexed, purchase_register, settings_of(options, indexed.hash), sink,
                   options.batch_size, rejected);
}

namespace detail {

std::uint64_t process_key_hash(std::string_view key_bytes) {
  return siphash_1_3(process_hash_key(), key_bytes);
}

}  // namespace detail

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
