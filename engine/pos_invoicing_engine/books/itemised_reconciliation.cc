#include "pos_invoicing_engine/books/itemised_reconciliation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "pos_invoicing_engine/books/bank_reference.h"
#include "pos_invoicing_engine/books/substring_finder.h"

namespace pos_invoicing_engine::books {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool equal_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  return std::equal(text.begin(), text.end(), lower.begin(), lower.end(),
                    [](char t, char l) { return fold_ascii(t) == l; });
}

// The reference as compared: a numeric reference without the zeros banks pad it with. The
// result views the caller's text.
std::string_view reference_key(std::string_view reference) { return unpadded_reference(reference); }

// The statement lines of one side, filed under keys with their amounts, handing each line
// out at most once: a line counts as handed out once its flag in `taken` is set, by this
// pool or by any other pool that shares the flags.
//
// Items are ordered by the hash of their key first, so that sorting and searching compare
// texts only where two keys collide in their hash, then by key, amount and line.
//
// Under one key, the amounts that agree with x form one run of the sorted amounts (see
// AmountsByKey in bank_reconciliation.cc for why), and lines of equal amount sit in
// statement order; so the first line still free from the start of that run is the one of
// lowest amount, then earliest. Items found taken are skipped for good through `next_`
// (a disjoint-set forest with path halving), so each item is passed over at most once in
// the life of the pool, however many lines share a key and an amount.
class LinePool {
 public:
  void add(std::string_view key, Money amount, std::size_t line) {
    if (!std::isnan(amount)) items_.push_back({hash_of(key), key, amount, line});
  }

  void seal() {
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
      return std::tie(a.hash, a.key, a.amount, a.line) < std::tie(b.hash, b.key, b.amount, b.line);
    });
    next_.resize(items_.size() + 1);
    for (std::size_t i = 0; i < next_.size(); ++i) next_[i] = i;
  }

  // Hands out the free line filed under `key` whose amount agrees with `amount`, the one of
  // lowest amount and then earliest position, and marks it taken; kNone when there is none.
  // REQUIRES: `seal` has been called after the last `add`; `amount` is not NaN.
  std::size_t take(std::string_view key, Money amount, std::vector<bool>& taken) {
    const std::size_t hash = hash_of(key);
    const auto start = std::partition_point(items_.begin(), items_.end(), [&](const Item& item) {
      if (item.hash != hash) return item.hash < hash;
      if (item.key != key) return item.key < key;
      return item.amount < amount && !amounts_agree(item.amount, amount);
    });
    for (std::size_t i = live(static_cast<std::size_t>(start - items_.begin())); i < items_.size();
         i = live(i)) {
      const Item& item = items_[i];
      if (item.key != key || !amounts_agree(item.amount, amount)) return kNone;
      next_[i] = i + 1;  // handed out now, or taken through another pool before
      if (!taken[item.line]) {
        taken[item.line] = true;
        return item.line;
      }
    }
    return kNone;
  }

 private:
  struct Item {
    std::size_t hash;
    std::string_view key;
    Money amount;
    std::size_t line;
  };

  static std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

  // The first item at or after `i` not yet passed over; items_.size() when none is left.
  std::size_t live(std::size_t i) {
    while (next_[i] != i) {
      next_[i] = next_[next_[i]];
      i = next_[i];
    }
    return i;
  }

  std::vector<Item> items_;
  std::vector<std::size_t> next_;
};

// What the pairing of one side has found so far.
struct SideState {
  std::vector<bool> line_taken;   // per statement line
  std::vector<bool> entry_taken;  // per cash-book entry
  // Left unpaired by the channel round because their reference fits more than one, and so
  // out of the later rounds.
  std::vector<bool> line_held;
  std::vector<bool> entry_held;
};

// An open amount under its channel key, for the channel round.
struct Keyed {
  std::string_view key;
  bool prefixed = false;
  Money amount = 0.0;
  std::size_t position = 0;
};

bool keyed_less(const Keyed& a, const Keyed& b) {
  return std::tie(a.key, a.prefixed, a.amount, a.position) <
         std::tie(b.key, b.prefixed, b.amount, b.position);
}

// The run of `sorted` (ordered by keyed_less) under `key` and `prefixed` whose amounts
// agree with `amount`, as [first, last). Agreeing amounts form one run of sorted amounts.
std::pair<std::size_t, std::size_t> agreeing_run(const std::vector<Keyed>& sorted,
                                                 std::string_view key, bool prefixed,
                                                 Money amount) {
  const auto group = [&](const Keyed& x) {
    return std::tie(x.key, x.prefixed) <=> std::tie(key, prefixed);
  };
  const auto first = std::partition_point(sorted.begin(), sorted.end(), [&](const Keyed& x) {
    const auto order = group(x);
    return order < 0 || (order == 0 && x.amount < amount && !amounts_agree(x.amount, amount));
  });
  const auto last = std::partition_point(first, sorted.end(), [&](const Keyed& x) {
    // Only agreement counts: an infinite amount equals itself but agrees with nothing.
    return group(x) == 0 && (x.amount < amount || amounts_agree(x.amount, amount));
  });
  return {static_cast<std::size_t>(first - sorted.begin()),
          static_cast<std::size_t>(last - sorted.begin())};
}

// The candidates of an item on the other side: the agreeing runs under its key among the
// prefixed ones and, when the item itself is prefixed, among the others too.
struct Candidates {
  std::array<std::pair<std::size_t, std::size_t>, 2> runs;  // [first, last) in the sorted list

  std::size_t count() const {
    return (runs[0].second - runs[0].first) + (runs[1].second - runs[1].first);
  }
  // REQUIRES: count() == 1.
  std::size_t only() const {
    return runs[0].second > runs[0].first ? runs[0].first : runs[1].first;
  }
};

Candidates candidates_of(const Keyed& item, const std::vector<Keyed>& other) {
  Candidates c;
  c.runs[0] = agreeing_run(other, item.key, true, item.amount);
  c.runs[1] = item.prefixed ? agreeing_run(other, item.key, false, item.amount)
                            : std::pair<std::size_t, std::size_t>{0, 0};
  return c;
}

// Marks the items of the runs in a difference array over the sorted list.
void mark_runs(const Candidates& c, std::vector<int>& marks) {
  for (const auto& [first, last] : c.runs) {
    if (first == last) continue;
    ++marks[first];
    --marks[last];
  }
}

Money line_amount(const BankStatementLine& line, BrsSide side) {
  switch (side) {
    case BrsSide::Withdrawal:
      return line.withdrawal;
    case BrsSide::Deposit:
      return line.deposit;
  }
  return 0.0;
}

Money entry_amount(const CashBookEntry& entry, BrsSide side) {
  switch (side) {
    case BrsSide::Withdrawal:
      return entry.payment;
    case BrsSide::Deposit:
      return entry.receipt;
  }
  return 0.0;
}

constexpr std::array kSides = {BrsSide::Withdrawal, BrsSide::Deposit};

std::size_t side_index(BrsSide side) { return side == BrsSide::Withdrawal ? 0 : 1; }

class Pairer {
 public:
  Pairer(std::span<const BankStatementLine> lines, std::span<const CashBookEntry> entries)
      : lines_(lines), entries_(entries) {
    line_keys_.reserve(lines.size());
    for (const BankStatementLine& line : lines) line_keys_.push_back(reference_key(line.reference));
    entry_keys_.reserve(entries.size());
    for (const CashBookEntry& entry : entries) {
      entry_keys_.push_back(reference_key(entry.reference));
    }
    for (SideState& state : sides_) {
      state.line_taken.assign(lines.size(), false);
      state.entry_taken.assign(entries.size(), false);
      state.line_held.assign(lines.size(), false);
      state.entry_held.assign(entries.size(), false);
    }
  }

  // Round 1: equal non-empty references.
  void pair_by_reference() {
    for (const BrsSide side : kSides) {
      LinePool pool;
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!line_keys_[i].empty() && line_open(i, side)) {
          pool.add(line_keys_[i], line_amount(lines_[i], side), i);
        }
      }
      pool.seal();
      for (std::size_t j = 0; j < entries_.size(); ++j) {
        if (!entry_keys_[j].empty() && entry_open(j, side)) {
          take(pool, entry_keys_[j], j, side, BrsPairing::Reference);
        }
      }
    }
  }

  // Round 2: equal channel keys, at least one side prefixed, pairs only where each is the
  // other's one candidate. The candidates of an item are runs of the other side's sorted
  // list, so counting them costs a search, and holding the neighbours of an item with
  // several costs a mark at each end of its runs.
  void pair_by_channel_reference(std::vector<BrsAmbiguity>& ambiguities) {
    std::vector<ChannelReference> line_channels;
    line_channels.reserve(lines_.size());
    for (const BankStatementLine& line : lines_) {
      line_channels.push_back(channel_reference(line.reference));
    }
    std::vector<ChannelReference> entry_channels;
    entry_channels.reserve(entries_.size());
    for (const CashBookEntry& entry : entries_) {
      entry_channels.push_back(channel_reference(entry.reference));
    }
    // An item without a prefix can only pair with one that has it: without prefixed items
    // on the other side it is left out, and books without prefixes skip the round.
    const auto prefixed = [](const ChannelReference& c) { return c.prefixed; };
    const bool lines_prefixed = std::any_of(line_channels.begin(), line_channels.end(), prefixed);
    const bool entries_prefixed =
        std::any_of(entry_channels.begin(), entry_channels.end(), prefixed);
    for (const BrsSide side : kSides) {
      std::vector<Keyed> lines;
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!line_channels[i].key.empty() && (line_channels[i].prefixed || entries_prefixed) &&
            line_open(i, side)) {
          lines.push_back(
              {line_channels[i].key, line_channels[i].prefixed, line_amount(lines_[i], side), i});
        }
      }
      std::vector<Keyed> entries;
      for (std::size_t j = 0; j < entries_.size(); ++j) {
        if (!entry_channels[j].key.empty() && (entry_channels[j].prefixed || lines_prefixed) &&
            entry_open(j, side)) {
          entries.push_back({entry_channels[j].key, entry_channels[j].prefixed,
                             entry_amount(entries_[j], side), j});
        }
      }
      if (lines.empty() || entries.empty()) continue;
      std::sort(lines.begin(), lines.end(), keyed_less);
      std::sort(entries.begin(), entries.end(), keyed_less);

      std::vector<Candidates> line_candidates;
      line_candidates.reserve(lines.size());
      for (const Keyed& line : lines) line_candidates.push_back(candidates_of(line, entries));
      std::vector<int> line_marks(lines.size() + 1, 0);
      std::vector<int> entry_marks(entries.size() + 1, 0);
      for (std::size_t a = 0; a < lines.size(); ++a) {
        if (line_candidates[a].count() >= 2) {
          mark_runs(line_candidates[a], entry_marks);
          ++line_marks[a];
          --line_marks[a + 1];
        }
      }
      std::vector<std::pair<std::size_t, std::size_t>> pairs;  // sorted positions (line, entry)
      for (std::size_t b = 0; b < entries.size(); ++b) {
        const Candidates c = candidates_of(entries[b], lines);
        if (c.count() >= 2) {
          mark_runs(c, line_marks);
          ++entry_marks[b];
          --entry_marks[b + 1];
        } else if (c.count() == 1 && line_candidates[c.only()].count() == 1) {
          pairs.emplace_back(c.only(), b);
        }
      }

      SideState& state = sides_[side_index(side)];
      for (const auto& [a, b] : pairs) {
        state.line_taken[lines[a].position] = true;
        state.entry_taken[entries[b].position] = true;
        pairs_.push_back(
            {lines[a].position, entries[b].position, side, BrsPairing::ChannelReference});
      }
      // The items held, grouped by key: both lists are sorted by key first.
      std::vector<BrsAmbiguity> found;
      const auto group_of = [&](std::string_view key) -> BrsAmbiguity& {
        const auto at =
            std::lower_bound(found.begin(), found.end(), key,
                             [](const BrsAmbiguity& a, std::string_view k) { return a.key < k; });
        if (at != found.end() && at->key == key) return *at;
        return *found.insert(at, BrsAmbiguity{side, std::string(key), {}, {}});
      };
      int held = 0;
      for (std::size_t b = 0; b < entries.size(); ++b) {
        held += entry_marks[b];
        if (held > 0) {
          state.entry_held[entries[b].position] = true;
          group_of(entries[b].key).cash_book_positions.push_back(entries[b].position);
        }
      }
      held = 0;
      for (std::size_t a = 0; a < lines.size(); ++a) {
        held += line_marks[a];
        if (held > 0) {
          state.line_held[lines[a].position] = true;
          group_of(lines[a].key).statement_positions.push_back(lines[a].position);
        }
      }
      for (BrsAmbiguity& ambiguity : found) {
        std::sort(ambiguity.cash_book_positions.begin(), ambiguity.cash_book_positions.end());
        std::sort(ambiguity.statement_positions.begin(), ambiguity.statement_positions.end());
        ambiguities.push_back(std::move(ambiguity));
      }
    }
    std::sort(ambiguities.begin(), ambiguities.end(),
              [](const BrsAmbiguity& a, const BrsAmbiguity& b) {
                return std::tie(a.cash_book_positions.front(), a.side) <
                       std::tie(b.cash_book_positions.front(), b.side);
              });
  }

  // Round 3: the entry's non-empty reference in the line's narration. Each open line is
  // filed under every open entry's reference that its description holds, found with one
  // automaton scan per description.
  void pair_by_reference_in_narration() {
    std::vector<std::string_view> needles;
    for (std::size_t j = 0; j < entries_.size(); ++j) {
      if (!entry_keys_[j].empty() &&
          (entry_open(j, BrsSide::Withdrawal) || entry_open(j, BrsSide::Deposit))) {
        needles.push_back(entry_keys_[j]);
      }
    }
    if (needles.empty()) return;
    SubstringFinder finder(needles);
    std::array<LinePool, 2> pools;
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const bool withdrawal_open = line_open(i, BrsSide::Withdrawal);
      const bool deposit_open = line_open(i, BrsSide::Deposit);
      if (!withdrawal_open && !deposit_open) continue;
      finder.find_in(lines_[i].description, found);
      for (const std::size_t id : found) {
        if (withdrawal_open) pools[0].add(finder.needle(id), lines_[i].withdrawal, i);
        if (deposit_open) pools[1].add(finder.needle(id), lines_[i].deposit, i);
      }
    }
    for (const BrsSide side : kSides) {
      LinePool& pool = pools[side_index(side)];
      pool.seal();
      for (std::size_t j = 0; j < entries_.size(); ++j) {
        if (!entry_keys_[j].empty() && entry_open(j, side)) {
          take(pool, entry_keys_[j], j, side, BrsPairing::ReferenceInNarration);
        }
      }
    }
  }

  // Round 4: amounts alone. Payments under a reference first, against bank charges only;
  // then entries without a reference, against any line. The constrained entries choose
  // first so that an unreferenced entry, which could take any line, does not take the
  // charge one of them needed.
  void pair_by_amount() {
    LinePool charges;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (line_open(i, BrsSide::Withdrawal) && is_bank_charge_narration(lines_[i].description)) {
        charges.add({}, lines_[i].withdrawal, i);
      }
    }
    charges.seal();
    for (std::size_t j = 0; j < entries_.size(); ++j) {
      if (!entry_keys_[j].empty() && entry_open(j, BrsSide::Withdrawal)) {
        take(charges, {}, j, BrsSide::Withdrawal, BrsPairing::BankCharge);
      }
    }

    for (const BrsSide side : kSides) {
      LinePool pool;
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (line_open(i, side)) pool.add({}, line_amount(lines_[i], side), i);
      }
      pool.seal();
      for (std::size_t j = 0; j < entries_.size(); ++j) {
        if (entry_keys_[j].empty() && entry_open(j, side)) {
          take(pool, {}, j, side, BrsPairing::AmountOnly);
        }
      }
    }
  }

  // Whether the amount is there and not yet paired.
  bool line_unpaired(std::size_t i, BrsSide side) const {
    return is_present(line_amount(lines_[i], side)) && !sides_[side_index(side)].line_taken[i];
  }
  bool entry_unpaired(std::size_t j, BrsSide side) const {
    return is_present(entry_amount(entries_[j], side)) && !sides_[side_index(side)].entry_taken[j];
  }
  // Whether the amount can still be paired: unpaired and not held.
  bool line_open(std::size_t i, BrsSide side) const {
    return line_unpaired(i, side) && !sides_[side_index(side)].line_held[i];
  }
  bool entry_open(std::size_t j, BrsSide side) const {
    return entry_unpaired(j, side) && !sides_[side_index(side)].entry_held[j];
  }

  // The pairs in statement order, a line's withdrawal before its deposit.
  std::vector<BrsPair> take_pairs() {
    std::sort(pairs_.begin(), pairs_.end(), [](const BrsPair& a, const BrsPair& b) {
      return std::tie(a.statement_position, a.side) < std::tie(b.statement_position, b.side);
    });
    return std::move(pairs_);
  }

 private:
  void take(LinePool& pool, std::string_view key, std::size_t j, BrsSide side, BrsPairing pairing) {
    SideState& state = sides_[side_index(side)];
    const std::size_t line = pool.take(key, entry_amount(entries_[j], side), state.line_taken);
    if (line == kNone) return;
    state.entry_taken[j] = true;
    pairs_.push_back({line, j, side, pairing});
  }

  std::span<const BankStatementLine> lines_;
  std::span<const CashBookEntry> entries_;
  std::vector<std::string_view> line_keys_;
  std::vector<std::string_view> entry_keys_;
  std::array<SideState, 2> sides_;  // indexed by side_index
  std::vector<BrsPair> pairs_;
};

void add_item(BrsSection& section, BrsItem item) { section.items.push_back(std::move(item)); }

// The sum of a section's items, kept to the paisa of each, so that the total is the sum of
// the items as printed however many there are.
Money total_of(const BrsSection& section) {
  MoneyTotal total;
  for (const BrsItem& item : section.items) total.add(item.amount);
  return total.value();
}

BrsItem line_item(const BankStatementLine& line, std::size_t position, Money amount) {
  return {position, line.date, line.reference, {}, line.description, amount};
}

BrsItem entry_item(const CashBookEntry& entry, std::size_t position, Money amount) {
  return {position, entry.date, entry.reference, entry.voucher_number, entry.description, amount};
}

}  // namespace

bool is_bank_charge_narration(std::string_view description) {
  constexpr std::string_view kKeyword = "charges";
  if (std::search(description.begin(), description.end(), kKeyword.begin(), kKeyword.end(),
                  [](char text, char key) { return fold_ascii(text) == key; }) !=
      description.end()) {
    return true;
  }
  constexpr std::array<std::string_view, 4> kWords = {"chg", "chgs", "chrg", "chrgs"};
  for (std::size_t i = 0; i < description.size();) {
    if (!is_ascii_letter(description[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < description.size() && is_ascii_letter(description[end])) ++end;
    const std::string_view word = description.substr(i, end - i);
    for (const std::string_view charge_word : kWords) {
      if (equal_ignoring_ascii_case(word, charge_word)) return true;
    }
    i = end;
  }
  return false;
}

BrsStatement reconcile_brs_itemised(Money cashbook_balance,
                                    std::span<const BankStatementLine> bank_statement,
                                    std::span<const CashBookEntry> cash_book) {
  Pairer pairer(bank_statement, cash_book);
  BrsStatement result;
  pairer.pair_by_reference();
  pairer.pair_by_channel_reference(result.ambiguities);
  pairer.pair_by_reference_in_narration();
  pairer.pair_by_amount();

  result.cashbook_balance = cashbook_balance;
  result.closing_balance = bank_statement.empty() ? 0.0 : bank_statement.back().balance;

  // Where each unpaired amount goes, decided first so that each section can be given its
  // size before it is filled: sections of 100,000 items would otherwise move them all
  // several times as they grow.
  std::vector<BrsSection*> payment_to(cash_book.size(), nullptr);
  std::vector<BrsSection*> receipt_to(cash_book.size(), nullptr);
  std::vector<BrsSection*> withdrawal_to(bank_statement.size(), nullptr);
  std::vector<BrsSection*> deposit_to(bank_statement.size(), nullptr);
  std::array<std::size_t, 5> sizes = {};
  const std::array<BrsSection*, 5> sections = {
      &result.unpresented_payments, &result.uncleared_receipts, &result.unrecorded_credits,
      &result.unrecorded_charges, &result.unrecorded_debits};
  const auto place = [&](BrsSection*& to, std::size_t section) {
    to = sections[section];
    ++sizes[section];
  };
  for (std::size_t j = 0; j < cash_book.size(); ++j) {
    if (pairer.entry_unpaired(j, BrsSide::Withdrawal)) place(payment_to[j], 0);
    if (pairer.entry_unpaired(j, BrsSide::Deposit)) place(receipt_to[j], 1);
  }
  for (std::size_t i = 0; i < bank_statement.size(); ++i) {
    if (pairer.line_unpaired(i, BrsSide::Deposit)) place(deposit_to[i], 2);
    if (pairer.line_unpaired(i, BrsSide::Withdrawal)) {
      place(withdrawal_to[i], is_bank_charge_narration(bank_statement[i].description) ? 3 : 4);
    }
  }
  for (std::size_t k = 0; k < sections.size(); ++k) sections[k]->items.reserve(sizes[k]);

  for (std::size_t j = 0; j < cash_book.size(); ++j) {
    const CashBookEntry& entry = cash_book[j];
    if (payment_to[j] != nullptr) add_item(*payment_to[j], entry_item(entry, j, entry.payment));
    if (receipt_to[j] != nullptr) add_item(*receipt_to[j], entry_item(entry, j, entry.receipt));
  }
  for (std::size_t i = 0; i < bank_statement.size(); ++i) {
    const BankStatementLine& line = bank_statement[i];
    if (deposit_to[i] != nullptr) add_item(*deposit_to[i], line_item(line, i, line.deposit));
    if (withdrawal_to[i] != nullptr) {
      add_item(*withdrawal_to[i], line_item(line, i, line.withdrawal));
    }
  }
  for (BrsSection* section : sections) section->total = total_of(*section);
  result.pairs = pairer.take_pairs();

  result.reconciled_balance = ((((result.cashbook_balance + result.unpresented_payments.total) -
                                 result.uncleared_receipts.total) +
                                result.unrecorded_credits.total) -
                               result.unrecorded_charges.total) -
                              result.unrecorded_debits.total;
  // Adding +0.0 turns a negative zero into a positive one and leaves every other value as
  // it is, so books that agree never show "-0.00".
  result.discrepancy = round_to_paisa(result.closing_balance - result.reconciled_balance) + 0.0;
  return result;
}

}  // namespace pos_invoicing_engine::books
