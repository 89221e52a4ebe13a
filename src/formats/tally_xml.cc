// The Tally XML reader: expat's callbacks gather the name and amount texts of each entry
// (`Gatherer`), then the entries become accounts by their groups (`to_accounts`).
#include "formats/tally_xml.h"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/values.h"
#include "pos_invoicing_engine/books/account_groups.h"
#include "pos_invoicing_engine/money.h"

namespace taxmirlon::formats {
namespace {

using pos_invoicing_engine::books::AccountGroup;
using pos_invoicing_engine::books::find_account_group;
using pos_invoicing_engine::books::LedgerAccount;

// Where in the file a text began.
struct Place {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// One DSPACCNAME and the DSPACCINFO after it.
struct Entry {
  std::string name;
  Place name_at;
  std::string debit;  // DSPCLDRAMTA as written
  Place debit_at;
  std::string credit;  // DSPCLCRAMTA as written
  Place credit_at;
  bool has_info = false;
};

enum class Capture : std::uint8_t { None, Name, Debit, Credit };

class Gatherer {
 public:
  Gatherer(XML_Parser parser, std::string_view file, Problems& problems)
      : parser_(parser), file_(file), problems_(problems) {}

  std::vector<Entry>& entries() { return entries_; }

  void start(std::string_view element) {
    ++depth_;
    if (depth_ == 1) {
      if (element != "ENVELOPE") {
        problem(here(), fmt::format("the document is <{}>, not Tally's <ENVELOPE>", element));
        XML_StopParser(parser_, XML_FALSE);
      }
      return;
    }
    if (element == "DSPACCNAME") {
      entries_.push_back({});
      entries_.back().name_at = here();
    } else if (element == "DSPDISPNAME") {
      begin(Capture::Name, "DSPACCNAME");
    } else if (element == "DSPACCINFO") {
      if (entries_.empty() || entries_.back().has_info) {
        problem(here(), "<DSPACCINFO> without a <DSPACCNAME> before it");
      } else {
        entries_.back().has_info = true;
      }
    } else if (element == "DSPCLDRAMTA") {
      begin(Capture::Debit, "DSPACCINFO");
    } else if (element == "DSPCLCRAMTA") {
      begin(Capture::Credit, "DSPACCINFO");
    }
  }

  void end() {
    --depth_;
    capture_ = Capture::None;
  }

  void text(std::string_view data) {
    if (capture_ == Capture::None || entries_.empty()) return;
    Entry& entry = entries_.back();
    switch (capture_) {
      case Capture::Name:
        entry.name.append(data);
        break;
      case Capture::Debit:
        entry.debit.append(data);
        break;
      case Capture::Credit:
        entry.credit.append(data);
        break;
      case Capture::None:
        break;
    }
  }

  void doctype() {
    problem(here(), "a document type declaration is not read (Tally's export has none)");
    XML_StopParser(parser_, XML_FALSE);
  }

 private:
  Place here() const {
    return {XML_GetCurrentLineNumber(parser_), XML_GetCurrentColumnNumber(parser_) + 1};
  }

  void begin(Capture capture, std::string_view container) {
    if (entries_.empty() || (capture != Capture::Name && !entries_.back().has_info)) {
      problem(here(), fmt::format("an amount outside a <{}>", container));
      return;
    }
    Entry& entry = entries_.back();
    capture_ = capture;
    if (capture == Capture::Debit) entry.debit_at = here();
    if (capture == Capture::Credit) entry.credit_at = here();
    if (capture == Capture::Name) entry.name_at = here();
  }

  void problem(Place at, std::string message) {
    problems_.add(file_, at.line, fmt::format("column {}: {}", at.column, message));
  }

  XML_Parser parser_;
  std::string_view file_;
  Problems& problems_;
  std::vector<Entry> entries_;
  Capture capture_ = Capture::None;
  std::size_t depth_ = 0;
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** /*attributes*/) {
  static_cast<Gatherer*>(data)->start(name);
}
void XMLCALL on_end(void* data, const XML_Char* /*name*/) { static_cast<Gatherer*>(data)->end(); }
void XMLCALL on_text(void* data, const XML_Char* text, int length) {
  static_cast<Gatherer*>(data)->text(std::string_view(text, static_cast<std::size_t>(length)));
}
void XMLCALL on_doctype(void* data, const XML_Char* /*name*/, const XML_Char* /*system*/,
                        const XML_Char* /*public_id*/, int /*has_internal_subset*/) {
  static_cast<Gatherer*>(data)->doctype();
}

// An expat parser that is freed however the reading ends.
struct ParserDeleter {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The amounts of one entry: the debit as a positive amount, the credit as written.
struct Amounts {
  double debit = 0.0;
  double credit = 0.0;
  bool ok = true;
};

Amounts amounts_of(const Entry& entry, std::string_view file, Problems& problems) {
  Amounts result;
  const auto read = [&](const std::string& written, Place at, std::string_view element,
                        bool debit) -> double {
    const std::string_view text = trim_blanks(written);
    if (text.empty()) return 0.0;
    const auto amount = parse_amount(text);
    std::string_view what;
    if (!amount) {
      what = "is not an amount";
    } else if (!is_readable_amount(*amount)) {
      what = kAmountTooLarge;
    } else if (debit ? *amount > 0.0 : *amount < 0.0) {
      what = debit ? "is a debit not written negative, as Tally writes debits"
                   : "is a credit written negative";
    } else {
      return debit ? -*amount + 0.0 : *amount;
    }
    problems.add(file, at.line,
                 fmt::format("column {}: <{}> {} {}", at.column, element, quote_text(text), what));
    result.ok = false;
    return 0.0;
  };
  result.debit = read(entry.debit, entry.debit_at, "DSPCLDRAMTA", true);
  result.credit = read(entry.credit, entry.credit_at, "DSPCLCRAMTA", false);
  return result;
}

// The entries as accounts: a known group stands alone, or totals the ledgers after it.
void to_accounts(const std::vector<Entry>& entries, std::string_view file, Problems& problems,
                 TrialBalanceFile& result) {
  using pos_invoicing_engine::to_paise_saturating;
  std::vector<std::optional<AccountGroup>> groups;
  groups.reserve(entries.size());
  for (const Entry& entry : entries) groups.push_back(find_account_group(trim_blanks(entry.name)));

  const auto add = [&](const Entry& entry, const AccountGroup& group, const Amounts& amounts) {
    LedgerAccount account;
    account.name = std::string(trim_blanks(entry.name));
    account.debit = amounts.debit;
    account.credit = amounts.credit;
    account.kind = group.kind
                       ? *group.kind
                       : pos_invoicing_engine::books::kind_to_clear(amounts.debit, amounts.credit);
    if (!group.kind &&
        pos_invoicing_engine::round_to_paisa(amounts.debit - amounts.credit) != 0.0) {
      result.to_clear.push_back({result.accounts.size(), group.name});
    }
    result.accounts.push_back(std::move(account));
    result.lines.push_back(entry.name_at.line);
  };

  for (std::size_t i = 0; i < entries.size();) {
    const Entry& entry = entries[i];
    if (!entry.has_info) {
      problems.add(file, entry.name_at.line,
                   fmt::format("column {}: {} has no <DSPACCINFO> after it", entry.name_at.column,
                               quote_text(trim_blanks(entry.name))));
    }
    const Amounts amounts = amounts_of(entry, file, problems);
    if (!groups[i]) {
      problems.add(file, entry.name_at.line,
                   fmt::format("column {}: {} is not a group Tally knows, and no group comes "
                               "before it",
                               entry.name_at.column, quote_text(trim_blanks(entry.name))));
      ++i;
      continue;
    }
    std::size_t next = i + 1;
    while (next < entries.size() && !groups[next]) ++next;
    if (next == i + 1) {
      if (amounts.ok) add(entry, *groups[i], amounts);
      ++i;
      continue;
    }
    // The exploded form: the ledgers after the group, and the group their total.
    std::int64_t debits = 0;
    std::int64_t credits = 0;
    bool all_ok = amounts.ok;  // and the sums in range
    const auto plus = [&](std::int64_t& sum, double amount) {
      all_ok = all_ok && !__builtin_add_overflow(sum, to_paise_saturating(amount), &sum);
    };
    for (std::size_t k = i + 1; k < next; ++k) {
      if (!entries[k].has_info) {
        problems.add(
            file, entries[k].name_at.line,
            fmt::format("column {}: {} has no <DSPACCINFO> after it", entries[k].name_at.column,
                        quote_text(trim_blanks(entries[k].name))));
      }
      const Amounts ledger = amounts_of(entries[k], file, problems);
      all_ok = all_ok && ledger.ok;
      if (!ledger.ok) continue;
      plus(debits, ledger.debit);
      plus(credits, ledger.credit);
      add(entries[k], *groups[i], ledger);
    }
    const bool group_written =
        !trim_blanks(entry.debit).empty() || !trim_blanks(entry.credit).empty();
    if (all_ok && group_written &&
        (debits != to_paise_saturating(amounts.debit) ||
         credits != to_paise_saturating(amounts.credit))) {
      problems.add(
          file, entry.name_at.line,
          fmt::format("column {}: the ledgers after {} come to debit {} and credit {}, not the "
                      "group's debit {} and credit {}",
                      entry.name_at.column, quote_text(trim_blanks(entry.name)),
                      pos_invoicing_engine::format_money(static_cast<double>(debits) / 100.0),
                      pos_invoicing_engine::format_money(static_cast<double>(credits) / 100.0),
                      pos_invoicing_engine::format_money(amounts.debit),
                      pos_invoicing_engine::format_money(amounts.credit)));
    }
    i = next;
  }
}

}  // namespace

bool looks_like_xml(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  } else if (text.starts_with("\xFF\xFE")) {
    return text.size() >= 4 && text[2] == '<' && text[3] == '\0';
  } else if (text.starts_with("\xFE\xFF")) {
    return text.size() >= 4 && text[2] == '\0' && text[3] == '<';
  }
  const auto first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '<';
}

TrialBalanceFile read_tally_trial_balance_xml(std::string_view text, std::string_view file,
                                              Problems& problems) {
  TrialBalanceFile result;
  const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
  if (!parser) {
    problems.add(file, 0, "the XML parser could not be made: out of memory");
    return result;
  }
  const std::uint64_t problems_before = problems.count();
  Gatherer gatherer(parser.get(), file, problems);
  XML_SetUserData(parser.get(), &gatherer);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetCharacterDataHandler(parser.get(), on_text);
  XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);
  // No parameter entities and no external entity handler: nothing outside the file is read.
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

  // expat takes an int length: the text goes in pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  bool stopped = false;
  for (std::size_t at = 0; !stopped;) {
    const std::size_t size = std::min(kPiece, text.size() - at);
    const bool last = at + size == text.size();
    const XML_Status status = XML_Parse(parser.get(), text.data() + at, static_cast<int>(size),
                                        last ? XML_TRUE : XML_FALSE);
    if (status == XML_STATUS_ERROR) {
      const XML_Error error = XML_GetErrorCode(parser.get());
      if (error != XML_ERROR_ABORTED) {
        problems.add(
            file, XML_GetCurrentLineNumber(parser.get()),
            fmt::format("column {}: not well-formed XML: {}",
                        XML_GetCurrentColumnNumber(parser.get()) + 1, XML_ErrorString(error)));
      }
      stopped = true;
    }
    at += size;
    if (last) break;
  }
  if (problems.count() != problems_before) return result;
  to_accounts(gatherer.entries(), file, problems, result);
  if (problems.empty() && result.accounts.empty()) {
    problems.add(file, 1, "no accounts: the export has no <DSPACCNAME> with a known group");
  }
  return result;
}

}  // namespace taxmirlon::formats
