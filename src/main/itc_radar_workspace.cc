#include "main/itc_radar_workspace.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/itc_radar_command.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_audit.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_facts.h"
#include "pos_invoicing_engine/money.h"
#include "workspace/store.h"

namespace taxmirlon {
namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
namespace returns = pos_invoicing_engine::returns;
using pos_invoicing_engine::format_money;

std::string today_utc() {
  const auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day date{day};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

// What the statements held say of the supplier's GSTR-3B for `period`: a filing seen first,
// else a failure to file seen last.
returns::Gstr3bKnowledge gstr3b_known(const WorkspaceHoldings& holdings,
                                      const std::string& supplier_key, const std::string& period) {
  returns::Gstr3bKnowledge filed{returns::Gstr3bSeen::NotKnown, {}};
  returns::Gstr3bKnowledge not_filed{returns::Gstr3bSeen::NotKnown, {}};
  for (const auto& filing : holdings.filings) {
    if (!filing.gstr3b_filed || filing.return_period != period ||
        reconciler::normalize_key_part(filing.supplier_gstin) != supplier_key) {
      continue;
    }
    if (*filing.gstr3b_filed) {
      if (filed.seen == returns::Gstr3bSeen::NotKnown || filing.seen_on < filed.seen_on) {
        filed = {returns::Gstr3bSeen::Filed, filing.seen_on};
      }
    } else if (not_filed.seen == returns::Gstr3bSeen::NotKnown ||
               filing.seen_on > not_filed.seen_on) {
      not_filed = {returns::Gstr3bSeen::NotFiled, filing.seen_on};
    }
  }
  return filed.seen != returns::Gstr3bSeen::NotKnown ? filed : not_filed;
}

std::string registration_text(const reconciler::SupplierFacts& facts) {
  if (!facts.registration_known) return "not known (no GSTR-2A held lists the supplier)";
  std::string text;
  if (facts.cancelled_on.empty()) {
    text = "active";
  } else if (!facts.profile.gstin_active) {
    text = fmt::format("cancelled on {}", facts.cancelled_on);
  } else {
    text = fmt::format("active; cancelled from {}", facts.cancelled_on);
  }
  if (facts.profile.gstin_suspended) text += ", suspended";
  return fmt::format("{} (GSTR-2A {})", text, facts.registration_period);
}

std::string months_text(const reconciler::SupplierFacts& facts) {
  std::string months;
  for (const auto& month : facts.months_not_filed) {
    months += months.empty() ? "" : ", ";
    months += month;
  }
  if (facts.months_from_gstr2a) {
    return months.empty() ? std::string("0 (the GSTR-2A's GSTR-3B flags)")
                          : fmt::format("{} ({}: GSTR-3B not filed, by the GSTR-2A)",
                                        facts.months_not_filed.size(), months);
  }
  return months.empty() ? std::string("0 (no month booked without its documents in a statement)")
                        : fmt::format("{} ({}: booked, and none of their documents in a statement)",
                                      facts.months_not_filed.size(), months);
}

std::string consistency_text(const reconciler::SupplierFacts& facts) {
  if (!facts.consistency_known) {
    return "not known (1.00 taken: no filing date in the statements, no month booked and "
           "unreported)";
  }
  std::size_t on_time = 0;
  std::string periods;
  for (const auto& period : facts.periods_counted) {
    on_time += period.on_time ? 1 : 0;
    periods += periods.empty() ? "" : "; ";
    if (period.filed_on.empty()) {
      periods += fmt::format("{} in no statement", period.period);
    } else {
      periods += fmt::format("{} {} {}", period.period, period.on_time ? "on time" : "late",
                             period.filed_on);
    }
  }
  return fmt::format("{:.2f} (GSTR-1 by the 11th of the next month in {} of {} periods: {})",
                     facts.profile.filing_consistency_score, on_time, facts.periods_counted.size(),
                     periods);
}

void print_rule_37a(Session& session, const std::vector<Rule37aLine>& lines) {
  std::size_t past = 0;
  std::size_t to_reverse = 0;
  std::size_t not_known = 0;
  pos_invoicing_engine::MoneyTotal past_itc, reverse_itc, not_known_itc;
  for (const Rule37aLine& line : lines) {
    const auto outcome = line.test.outcome;
    if (outcome != returns::Rule37aOutcome::Filed && outcome != returns::Rule37aOutcome::Reverse &&
        outcome != returns::Rule37aOutcome::NotKnown) {
      continue;
    }
    ++past;
    past_itc.add(line.document->total);
    if (outcome == returns::Rule37aOutcome::Reverse) {
      ++to_reverse;
      reverse_itc.add(line.document->total);
    } else if (outcome == returns::Rule37aOutcome::NotKnown) {
      ++not_known;
      not_known_itc.add(line.document->total);
    }
  }
  fmt::print(session.out,
             "\nRule 37A: the supplier's GSTR-3B filed by 30 September after the year, or the "
             "ITC reversed by 30 November\n");
  fmt::print(session.out, " Past 30 September       : {} (ITC: INR {})\n", past,
             format_money(past_itc.value()));
  fmt::print(session.out, " To reverse by 30 Nov    : {} (ITC: INR {})\n", to_reverse,
             format_money(reverse_itc.value()));
  fmt::print(session.out, " GSTR-3B not known       : {} (ITC: INR {})\n", not_known,
             format_money(not_known_itc.value()));
  for (const Rule37aLine& line : lines) {
    const auto outcome = line.test.outcome;
    if (outcome != returns::Rule37aOutcome::Reverse &&
        outcome != returns::Rule37aOutcome::NotKnown) {
      continue;
    }
    fmt::print(session.out,
               " -> Invoice: {} | Supplier: {} | Date: {} | Claimed in: {} | ITC: INR {} | "
               "GSTR-3B by {}: {} | Reverse by: {}\n",
               line.document->invoice_number, line.document->supplier_gstin,
               line.document->invoice_date, line.document->return_period,
               format_money(line.document->total), line.test.file_by,
               outcome == returns::Rule37aOutcome::Reverse ? "not filed" : "not known",
               line.test.reverse_by);
  }
}

}  // namespace

std::vector<Rule37aLine> rule_37a_lines(const WorkspaceHoldings& holdings,
                                        const std::string& supplier_key, const std::string& as_of) {
  std::vector<Rule37aLine> lines;
  for (const ClaimedDocument& document : holdings.claimed) {
    const std::string key = reconciler::normalize_key_part(document.supplier_gstin);
    if (!supplier_key.empty() && key != supplier_key) continue;
    lines.push_back({&document, returns::rule_37a_test(
                                    document.invoice_date,
                                    gstr3b_known(holdings, key, document.return_period), as_of)});
  }
  return lines;
}

std::vector<Rule37aLine> rule_37a_due(const WorkspaceHoldings& holdings,
                                      const std::string& period) {
  std::vector<Rule37aLine> lines;
  for (const ClaimedDocument& document : holdings.claimed) {
    const std::string key = reconciler::normalize_key_part(document.supplier_gstin);
    if (const auto test = returns::rule_37a_due_in_return(
            document.invoice_date, gstr3b_known(holdings, key, document.return_period), period)) {
      lines.push_back({&document, *test});
    }
  }
  return lines;
}

pos_invoicing_engine::TaxHeads rule_37a_reversal(const std::vector<Rule37aLine>& lines) {
  pos_invoicing_engine::MoneyTotal igst, cgst, sgst, cess;
  for (const Rule37aLine& line : lines) {
    if (line.test.outcome != returns::Rule37aOutcome::Reverse) continue;
    igst.add(line.document->itc.igst);
    cgst.add(line.document->itc.cgst);
    sgst.add(line.document->itc.sgst);
    cess.add(line.document->itc.cess);
  }
  return {igst.value(), cgst.value(), sgst.value(), cess.value()};
}

int run_itc_radar_workspace(Session& session, const ItcRadar& command) {
  // An audit reads a workspace and never makes one.
  std::error_code ignored;
  if (!std::filesystem::exists(workspace::database_path(command.workspace), ignored)) {
    fmt::print(session.err,
               "Error: {}: no workspace there yet: reconcile --workspace {} makes it\n",
               command.workspace, command.workspace);
    return 1;
  }
  const auto holdings = workspace_holdings(session, command.workspace, MatchingOptions{});
  if (!holdings) return 1;
  const std::string as_of = command.as_of.empty() ? today_utc() : command.as_of;
  const auto all =
      reconciler::supplier_facts(holdings->periods, holdings->filings, holdings->bookings, as_of);
  const std::string held =
      fmt::format("workspace {}, statements {} to {}, as of {}", command.workspace,
                  holdings->periods.front(), holdings->periods.back(), as_of);
  if (command.supplier_given) {
    const std::string key = reconciler::normalize_key_part(command.supplier_gstin);
    reconciler::SupplierFacts facts;
    facts.profile.supplier_gstin = command.supplier_gstin;
    for (const auto& candidate : all) {
      if (reconciler::normalize_key_part(candidate.profile.supplier_gstin) == key)
        facts = candidate;
    }
    // The report names the supplier as the command line does.
    facts.profile.supplier_gstin = command.supplier_gstin;
    // The lines of the built-in audit first, heading and siren and all.
    print_supplier_audit(session.out, command.supplier_gstin,
                         session.context.audit_supplier_itc(facts.profile));
    fmt::print(session.out, "\nWhere the figures come from ({}):\n", held);
    fmt::print(session.out, " Registration            : {}\n", registration_text(facts));
    fmt::print(session.out, " Months not filed        : {}\n", months_text(facts));
    fmt::print(session.out, " Filing consistency      : {}\n", consistency_text(facts));
    fmt::print(session.out,
               " Turnover-to-ITC ratio   : not known (0.00 taken: the recipient's data holds "
               "no turnover)\n");
    fmt::print(session.out, " ITC booked              : INR {}\n", format_money(facts.itc));
    print_rule_37a(session, rule_37a_lines(*holdings, key, as_of));
    return 0;
  }

  struct Audited {
    const reconciler::SupplierFacts* facts;
    reconciler::SupplierAuditResult result;
  };
  std::vector<Audited> audited;
  audited.reserve(all.size());
  for (const auto& facts : all) {
    audited.push_back({&facts, session.context.audit_supplier_itc(facts.profile)});
  }
  // Highest risk first; of equal risk, the most ITC.
  std::stable_sort(audited.begin(), audited.end(), [](const Audited& a, const Audited& b) {
    if (a.result.risk_score != b.result.risk_score)
      return a.result.risk_score > b.result.risk_score;
    return a.facts->itc > b.facts->itc;
  });
  std::size_t blocked = 0;
  pos_invoicing_engine::MoneyTotal blocked_itc;
  for (const Audited& a : audited) {
    if (!a.result.blocked_itc_recommendation) continue;
    ++blocked;
    blocked_itc.add(a.facts->itc);
  }
  fmt::print(session.out,
             "\n🔍 Auditing the Suppliers of Workspace {} for Rule 37A Fraud & Compliance...\n",
             command.workspace);
  fmt::print(session.out, " Taxpayer GSTIN          : {}\n", holdings->gstin);
  fmt::print(session.out, " Statements held         : {} ({} to {})\n", holdings->periods.size(),
             holdings->periods.front(), holdings->periods.back());
  fmt::print(session.out, " As of                   : {}\n", as_of);
  fmt::print(session.out, " Suppliers audited       : {}\n", audited.size());
  fmt::print(session.out, " Blocked ITC Mandates    : {} (ITC booked: INR {})\n", blocked,
             format_money(blocked_itc.value()));
  fmt::print(session.out, "\nSuppliers (highest risk first):\n");
  for (const Audited& a : audited) {
    fmt::print(session.out,
               " -> Supplier: {} | Risk Level: {} | Risk Score: {:.1f} | Blocked ITC: {} | "
               "ITC booked: INR {} | Anomalies: {}\n",
               a.facts->profile.supplier_gstin, a.result.risk_level, a.result.risk_score,
               a.result.blocked_itc_recommendation ? "YES" : "NO", format_money(a.facts->itc),
               a.result.anomalies.size());
    for (const std::string& anomaly : a.result.anomalies) {
      fmt::print(session.out, "   - {}\n", anomaly);
    }
  }
  print_rule_37a(session, rule_37a_lines(*holdings, {}, as_of));
  return 0;
}

}  // namespace taxmirlon
