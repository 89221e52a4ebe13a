// The command line of kalmorith-taxmirlon: its definition, its parse into `Cli`, and the
// texts of help and usage.
//
// `parse_command_line` never prints and never exits: it returns either the parsed `Cli` or
// an `EarlyExit` that carries the text for standard output (help) or standard error
// (a rejection) and the exit status (0 for help, 2 for a rejection). The process entry
// writes that text and exits; tests and the fuzzer inspect it directly.
//
// Option values reach the `Cli` byte for byte, the empty text included. Every argument must
// be valid UTF-8. A command line whose output would replace one of its inputs, or whose two
// outputs are one file, is rejected as well (compared by the files the paths name; see
// `check_distinct_files`): that much of the file system is looked at, nothing is read.
#ifndef TAXMIRLON_MAIN_CLI_H_
#define TAXMIRLON_MAIN_CLI_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace taxmirlon {

// The form of a report: the console text (the default), or one of the machine forms, or an
// Excel workbook (which goes to a file only).
enum class ReportFormat {
  Text,
  Csv,
  Json,
  Xlsx,
};

// Where and how a command that reads files writes its report.
struct ReportOutput {
  ReportFormat format = ReportFormat::Text;
  std::string output;  // a file path; empty for standard output
};

// The user's `--map FIELD=COLUMN` pairs, in the order given.
using ColumnMappings = std::vector<std::pair<std::string, std::string>>;

// How the purchase reconciliation pairs documents.
struct MatchingOptions {
  double tolerance = 0.0;      // rupees by which amounts may differ and still agree
  bool loose_numbers = false;  // a second pass over invoice numbers as people mistype them
  // --match-rules full: every comparison beyond the key and the amounts, and the reports'
  // differences, suggestions and Differences section. Basic (false) is the reconciliation
  // and the reports of before; each comparison below can then be asked for on its own.
  bool full_rules = false;
  bool compare_tax_heads = false;  // --compare-tax heads (the default with full rules)
  bool match_pan = false;          // --match-pan on (the default with full rules)
};

struct Status {};
struct Reconcile {
  // Both empty: the built-in data sets, and the report of old.
  std::vector<std::string> gstr2b_files;  // the GSTR-2B downloads of one month, in order
  // Or the GSTR-2A files of the month (--gstr2a), in order; never both.
  std::vector<std::string> gstr2a_files;
  std::string register_file;  // the purchase register, CSV
  ColumnMappings mappings;
  MatchingOptions matching;
  std::optional<std::uint64_t> max_input_size;  // bytes; absent: InputFile's default limits
  std::string sheet;  // --sheet: the sheet of every workbook input; empty: found by its header
  ReportOutput report;
  // Set: the workspace folder the files go into and the reconciliation comes from; the files
  // are then each optional (main/reconcile_workspace.h).
  std::string workspace;
  std::string period;            // MMYYYY the workspace report is for; empty: the latest held
  std::string as_of;             // the ISO date days are counted to; empty: today's (UTC)
  std::string gstin;             // the taxpayer's GSTIN, for a workspace that has none yet
  std::string actions_file;      // the accountant's decisions, CSV; empty: none
  std::string ims_actions_file;  // where the period's IMS actions go, JSON; empty: nowhere
  // A folder of one workbook per supplier to follow up, with its index; empty for none.
  std::string per_supplier_dir;
  bool replace = false;  // the folder may be there already, and is replaced
};
struct ItcRadar {
  std::string supplier_gstin;
  // Set: the suppliers are audited from what the workspace folder holds, and the built-in
  // profile is not used (main/itc_radar_workspace.h).
  std::string workspace;
  bool supplier_given = false;  // --supplier-gstin was given: that supplier alone
  std::string as_of;            // the ISO date of the audit; empty: today's (UTC)
};
struct BrsMatch {
  // Both empty: the built-in books, and the report of old.
  std::string statement_file;  // the bank's statement, CSV or tab-separated
  std::string cash_book_file;  // the cash book, CSV
  std::string bank;            // "hdfc", "icici", "sbi", "generic"; empty: from the header
  ColumnMappings statement_mappings;
  ColumnMappings cash_book_mappings;
  std::optional<double> cash_book_balance;      // absent: the cash book's last balance
  std::optional<std::uint64_t> max_input_size;  // bytes; absent: InputFile's default limits
  std::string sheet;  // --sheet: the sheet of every workbook input; empty: found by its header
  ReportOutput report;
};
struct Audit {
  // Empty: the built-in ledger, and the report of old.
  std::string trial_balance_file;
  ColumnMappings mappings;
  std::optional<std::uint64_t> max_input_size;  // bytes; absent: InputFile's default limits
  std::string sheet;  // --sheet: the sheet of every workbook input; empty: found by its header
  ReportOutput report;
};
struct Package {
  std::string period;
  // Empty: the built-in package of old, for any period text. Given: the return from the
  // user's sales register, and the period is MMYYYY.
  std::string sales_file;
  std::string gstin;  // the taxpayer, with a valid check character; needed with sales_file
  ColumnMappings sales_mappings;
  std::string gstr1_file;  // where the GSTR-1 JSON goes; empty for nowhere
  // The eligible ITC: from a purchase reconciliation of these files, or as given by head.
  std::vector<std::string> gstr2b_files;
  std::string register_file;
  ColumnMappings register_mappings;
  MatchingOptions matching;
  bool itc_given = false;  // --eligible-itc was given
  double itc_igst = 0.0;   // rupees, by head
  double itc_cgst = 0.0;
  double itc_sgst = 0.0;
  double itc_cess = 0.0;
  std::optional<std::uint64_t> max_input_size;  // bytes; absent: InputFile's default limits
  std::string sheet;  // --sheet: the sheet of every workbook input; empty: found by its header
  ReportOutput report;
  std::string workspace;  // set: the ITC is what the workspace holds claimable in the period
};
struct Demo {};
struct Mcp {
  // False: the one-line announcement of old. True: the server over standard input and output,
  // reading and writing files only inside `root`.
  bool serve = false;
  std::string root = ".";
};

// The subcommand named on the command line with its argument values. The alternatives
// stand in the order of the subcommand table (see commands.h).
using Commands = std::variant<Status, Reconcile, ItcRadar, BrsMatch, Audit, Package, Demo, Mcp>;

struct Cli {
  std::optional<Commands> command;  // absent when no subcommand is named
};

// A help request or a rejected command line: what to write where, and the exit status.
struct EarlyExit {
  int status = 0;
  std::string standard_output;
  std::string standard_error;
};

using ParseOutcome = std::variant<Cli, EarlyExit>;

// Parses the process arguments. `arguments[0]` is the name the program was started under;
// help and usage name the program by its base name.
ParseOutcome parse_command_line(std::span<const std::string_view> arguments);

// The program's name as help and usage show it: the base name of `argv0`, or the built-in
// name when that is empty.
std::string program_name(std::string_view argv0);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_CLI_H_
