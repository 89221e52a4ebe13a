#include "pos_invoicing_engine/books/account_groups.h"

#include <cmath>
#include <utility>

namespace pos_invoicing_engine::books {
namespace {

struct GroupSpelling {
  std::string_view key;  // as group_key makes it
  AccountGroup group;
};

constexpr auto kAsset = AccountKind::Asset;
constexpr auto kLiability = AccountKind::Liability;
constexpr auto kEquity = AccountKind::Equity;
constexpr auto kIncome = AccountKind::Income;
constexpr auto kExpense = AccountKind::Expense;

// Tally's predefined groups, then the heads' own names. Each spelling names the group as
// Tally writes it today.
constexpr GroupSpelling kGroups[] = {
    {"capital account", {"Capital Account", kEquity}},
    {"reserves & surplus", {"Reserves & Surplus", kEquity}},
    {"reserves and surplus", {"Reserves & Surplus", kEquity}},
    {"profit & loss a/c", {"Profit & Loss A/c", kEquity}},
    {"loans (liability)", {"Loans (Liability)", kLiability}},
    {"loans (liabilities)", {"Loans (Liability)", kLiability}},
    {"loans", {"Loans (Liability)", kLiability}},
    {"secured loans", {"Secured Loans", kLiability}},
    {"unsecured loans", {"Unsecured Loans", kLiability}},
    {"bank od a/c", {"Bank OD A/c", kLiability}},
    {"bank occ a/c", {"Bank OD A/c", kLiability}},
    {"current liabilities", {"Current Liabilities", kLiability}},
    {"duties & taxes", {"Duties & Taxes", kLiability}},
    {"duties and taxes", {"Duties & Taxes", kLiability}},
    {"provisions", {"Provisions", kLiability}},
    {"sundry creditors", {"Sundry Creditors", kLiability}},
    {"fixed assets", {"Fixed Assets", kAsset}},
    {"investments", {"Investments", kAsset}},
    {"current assets", {"Current Assets", kAsset}},
    {"sundry debtors", {"Sundry Debtors", kAsset}},
    {"bank accounts", {"Bank Accounts", kAsset}},
    {"cash-in-hand", {"Cash-in-Hand", kAsset}},
    {"stock-in-hand", {"Stock-in-Hand", kAsset}},
    {"deposits (asset)", {"Deposits (Asset)", kAsset}},
    {"deposits", {"Deposits (Asset)", kAsset}},
    {"loans & advances (asset)", {"Loans & Advances (Asset)", kAsset}},
    {"loans & advances", {"Loans & Advances (Asset)", kAsset}},
    {"misc. expenses (asset)", {"Misc. Expenses (ASSET)", kAsset}},
    {"misc. expenses", {"Misc. Expenses (ASSET)", kAsset}},
    {"misc expenses (asset)", {"Misc. Expenses (ASSET)", kAsset}},
    {"sales accounts", {"Sales Accounts", kIncome}},
    {"direct incomes", {"Direct Incomes", kIncome}},
    {"direct income", {"Direct Incomes", kIncome}},
    {"indirect incomes", {"Indirect Incomes", kIncome}},
    {"indirect income", {"Indirect Incomes", kIncome}},
    {"purchase accounts", {"Purchase Accounts", kExpense}},
    {"direct expenses", {"Direct Expenses", kExpense}},
    {"direct expense", {"Direct Expenses", kExpense}},
    {"indirect expenses", {"Indirect Expenses", kExpense}},
    {"indirect expense", {"Indirect Expenses", kExpense}},
    {"suspense a/c", {"Suspense A/c", std::nullopt}},
    {"branch/divisions", {"Branch / Divisions", std::nullopt}},
    {"asset", {"Asset", kAsset}},
    {"assets", {"Assets", kAsset}},
    {"liability", {"Liability", kLiability}},
    {"liabilities", {"Liabilities", kLiability}},
    {"equity", {"Equity", kEquity}},
    {"income", {"Income", kIncome}},
    {"incomes", {"Incomes", kIncome}},
    {"expense", {"Expense", kExpense}},
    {"expenses", {"Expenses", kExpense}},
};

// The length of the blank starting at `text[i]`: 1 for ASCII white space, 2 for U+00A0 in
// UTF-8, 0 for anything else.
std::size_t blank_length(std::string_view text, std::size_t i) {
  switch (text[i]) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      return 1;
    default:
      break;
  }
  if (text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') return 2;
  return 0;
}

// The group as looked up: ASCII letters in lower case, no blanks around it or around a
// '/', single spaces inside it.
std::string group_key(std::string_view group) {
  std::string key;
  key.reserve(group.size());
  bool blank_pending = false;
  for (std::size_t i = 0; i < group.size();) {
    if (const std::size_t blank = blank_length(group, i); blank != 0) {
      blank_pending = !key.empty() && key.back() != '/';
      i += blank;
      continue;
    }
    const char c = group[i++];
    if (blank_pending && c != '/') key.push_back(' ');
    blank_pending = false;
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
  }
  return key;
}

std::optional<AccountGroup> find_by_key(std::string_view key) {
  for (const GroupSpelling& spelling : kGroups) {
    if (spelling.key == key) return spelling.group;
  }
  return std::nullopt;
}

bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text without ASCII blanks at either end, as a chain shows it.
std::string_view trimmed(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && is_ascii_blank(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && is_ascii_blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

std::optional<AccountGroup> find_account_group(std::string_view group) {
  return find_by_key(group_key(group));
}

AccountKind kind_to_clear(Money debit, Money credit) {
  return debit - credit >= 0.0 || std::isnan(debit - credit) ? AccountKind::Asset
                                                             : AccountKind::Liability;
}

std::optional<std::string> GroupTree::add(std::string_view group, std::string_view parent) {
  std::string key = group_key(group);
  std::string parent_key = group_key(parent);
  if (key.empty() || parent_key.empty()) return std::nullopt;
  auto [at, inserted] = nodes_.try_emplace(std::move(key));
  Node& node = at->second;
  if (inserted || node.parent.empty()) {
    node.name = std::string(trimmed(group));
    node.parent = std::move(parent_key);
    node.parent_name = std::string(trimmed(parent));
    ends_.clear();  // a new edge may change any end found so far
    return std::nullopt;
  }
  if (node.parent != parent_key) return node.parent_name;
  return std::nullopt;
}

GroupTree::Resolution GroupTree::resolve(std::string_view group) {
  const std::string start = group_key(group);
  // Walk up until an end is known, remembering the way.
  std::vector<std::string> path;
  std::unordered_map<std::string, std::size_t> on_path;
  End end;
  std::string key = start;
  for (;;) {
    if (const auto known = find_by_key(key)) {
      end = {known, 1, false};
      break;
    }
    if (const auto found = ends_.find(key); found != ends_.end()) {
      end = found->second;
      break;
    }
    if (const auto cycle = on_path.find(key); cycle != on_path.end()) {
      // Every name from the one met again round to it: the cycle's length and the repeat.
      const std::size_t from = cycle->second;
      const std::size_t length = path.size() - from + 1;
      for (std::size_t p = from; p < path.size(); ++p)
        ends_[path[p]] = {std::nullopt, length, true};
      // The names before the cycle lead into it through path[from], whose end is set.
      path.resize(from);
      end = {std::nullopt, length, true};
      break;
    }
    const auto node = nodes_.find(key);
    if (node == nodes_.end() || node->second.parent.empty()) {
      end = {std::nullopt, 1, false};
      break;
    }
    on_path.emplace(key, path.size());
    path.push_back(key);
    key = node->second.parent;
  }
  // path[p] lies (path.size() - p) names above the end found.
  for (std::size_t p = path.size(); p-- > 0;) {
    ends_[path[p]] = {end.group, end.depth + (path.size() - p), end.cycle};
  }

  Resolution result;
  const End& from_start = path.empty() ? (ends_.count(start) ? ends_[start] : end) : ends_[start];
  result.group = from_start.group;
  result.cycle = from_start.cycle;
  result.chain_length = from_start.depth;
  // The names shown: the start as written, then each parent as first written.
  result.chain.emplace_back(trimmed(group));
  key = start;
  while (result.chain.size() < result.chain_length && result.chain.size() < kShownChain) {
    const auto node = nodes_.find(key);
    if (node == nodes_.end() || node->second.parent.empty()) break;
    result.chain.push_back(node->second.parent_name);
    key = node->second.parent;
  }
  return result;
}

}  // namespace pos_invoicing_engine::books
