// The tools, in the order of the announcement, each bound to its subcommand by name; their
// input schemas are read off the subcommand's option table, their output schemas describe the
// JSON reports. A call becomes a command line, parsed and run as main() would run it, with
// the streams caught in strings; the JSON report is then passed through a SAX filter that
// cuts long lists, without building a document of what may be hundreds of megabytes.
#include "mcp/tools.h"

#include <fmt/format.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <array>
#include <optional>
#include <span>
#include <sstream>
#include <string_view>
#include <vector>

#include "formats/files.h"
#include "main/cli.h"
#include "main/commands.h"
#include "main/options.h"

namespace taxmirlon::mcp {
namespace {

// The member every run without a JSON report gives: the text report.
constexpr std::string_view kTextReportSchema =
    R"({"type":"object","properties":{"report":{"type":"string",)"
    R"("description":"The text report, as the command line prints it"}},"required":["report"]})";

constexpr std::string_view kTruncatedSchema =
    R"({"type":"array","description":"Each list cut to the first `limit` items",)"
    R"("items":{"type":"object","properties":{"path":{"type":"string"},)"
    R"("shown":{"type":"integer"},"total":{"type":"integer"}},)"
    R"("required":["path","shown","total"]}})";

constexpr std::string_view kReconcileReportSchema =
    R"({"type":"object","properties":{)"
    R"("summary":{"type":"object","properties":{"recipient_gstin":{"type":"string"},)"
    R"("return_period":{"type":"string"},"total_records":{"type":"integer"},)"
    R"("exact_match_count":{"type":"integer"},"value_mismatch_count":{"type":"integer"},)"
    R"("missing_in_gstr2b_count":{"type":"integer"},)"
    R"("missing_in_purchase_books_count":{"type":"integer"},)"
    R"("claimable_itc":{"type":"number"},"at_risk_itc":{"type":"number"}},)"
    R"("required":["total_records","claimable_itc","at_risk_itc"]},)"
    R"("suppliers":{"type":"array","items":{"type":"object","properties":{)"
    R"("supplier_gstin":{"type":"string"},"at_risk_itc":{"type":"number"}},)"
    R"("required":["supplier_gstin"]}},)"
    R"("results":{"type":"array","items":{"type":"object","properties":{)"
    R"("status":{"type":"string"},"supplier_gstin":{"type":"string"},)"
    R"("invoice_number":{"type":"string"},"itc_available":{"type":"boolean"}},)"
    R"("required":["status","supplier_gstin","invoice_number"]}}},)"
    R"("required":["summary","suppliers","results"]})";

constexpr std::string_view kBrsReportSchema =
    R"({"type":"object","properties":{)"
    R"("statement":{"type":"object"},"cash_book":{"type":"object"},)"
    R"("cashbook_balance":{"type":"number"},"closing_balance":{"type":"number"},)"
    R"("unpresented_payments":{"$ref":"#/$defs/section"},)"
    R"("uncleared_receipts":{"$ref":"#/$defs/section"},)"
    R"("unrecorded_credits":{"$ref":"#/$defs/section"},)"
    R"("unrecorded_charges":{"$ref":"#/$defs/section"},)"
    R"("unrecorded_debits":{"$ref":"#/$defs/section"},)"
    R"("reconciled_balance":{"type":"number"},"discrepancy":{"type":"number"}},)"
    R"("required":["statement","cash_book","cashbook_balance","closing_balance",)"
    R"("reconciled_balance","discrepancy"]})";

constexpr std::string_view kAuditReportSchema =
    R"({"type":"object","properties":{)"
    R"("file":{"type":"string"},"accounts":{"type":"integer"},)"
    R"("trial_balance":{"type":"object","properties":{"balanced":{"type":"boolean"},)"
    R"("total_debits":{"type":"number"},"total_credits":{"type":"number"},)"
    R"("difference":{"type":"number"}},"required":["balanced"]},)"
    R"("balance_sheet":{"type":"object","properties":{"compliant":{"type":"boolean"}},)"
    R"("required":["compliant"]},)"
    R"("heads":{"type":"array","items":{"type":"object"}},)"
    R"("accounts_to_check":{"type":"array"}},)"
    R"("required":["file","accounts","trial_balance","balance_sheet","heads"]})";

constexpr std::string_view kPackageReportSchema =
    R"({"type":"object","properties":{)"
    R"("gstin":{"type":"string"},"period":{"type":"string"},)"
    R"("gstr1":{"type":"object","properties":{"documents":{"type":"integer"},)"
    R"("total_value":{"type":"number"},"sha256":{"type":"string"},)"
    R"("file":{"type":["string","null"]}},"required":["documents","sha256"]},)"
    R"("gstr3b":{"type":"object","properties":{"heads":{"type":"object"},)"
    R"("total_cash_payable":{"type":"number"}},"required":["heads"]}},)"
    R"("required":["gstin","period","gstr1","gstr3b"]})";

// A section of the bank reconciliation, which the BRS schema refers to five times.
constexpr std::string_view kBrsDefinitions =
    R"({"section":{"type":"object","properties":{"total":{"type":"number"},)"
    R"("items":{"type":"array","items":{"type":"object"}}},"required":["total","items"]}})";

struct ToolRow {
  std::string_view name;        // the tool, as the announcement names it
  std::string_view subcommand;  // the row of the subcommand table it runs
  std::string_view title;
  std::string_view description;
  std::string_view report_schema;  // of the JSON report; empty where the command has none
};

constexpr std::array<ToolRow, 6> kTools = {{
    {"status", "status", "Taxpayer and session status",
     "Shows the taxpayer's GSTIN and name, the audit session of this server and how many "
     "reconciliations, supplier audits and bank reconciliations it has run. Takes no arguments.",
     ""},
    {"reconcile_2b", "reconcile", "Reconcile GSTR-2B against the purchase register",
     "Matches the purchase register (CSV) against the month's GSTR-2B downloads (JSON) "
     "invoice by invoice and totals the claimable ITC and the ITC at risk. Give `gstr2b` (every "
     "file of the month), or the month's GSTR-2A as `gstr2a`, and `register` together; without "
     "them the built-in example runs. "
     "`results` lists every invoice with its status; `suppliers` sums them per supplier.",
     kReconcileReportSchema},
    {"audit_supplier_itc", "itc-radar", "Audit a supplier for ITC risk",
     "Audits a supplier's compliance profile for Rule 37A ITC reversal and cancelled-GSTIN "
     "risk: anomalies, a score from 0 to 100, a risk level and whether to block its ITC.",
     ""},
    {"reconcile_brs", "brs-match", "Bank reconciliation statement",
     "Reconciles a bank statement (CSV or tab-separated, HDFC, ICICI, SBI or generic layout) "
     "against the cash book (CSV) of the same account and reports each unmatched item and the "
     "discrepancy. Give `statement` and `cash_book` together; without them the built-in "
     "example runs.",
     kBrsReportSchema},
    {"audit_financial_statements", "audit", "Trial balance and Schedule III balance sheet",
     "Checks that a trial balance (CSV) balances and draws up the Schedule III balance sheet; "
     "when it does not balance, names the accounts to check. Without `trial_balance` the "
     "built-in ledger runs.",
     kAuditReportSchema},
    {"package_returns", "package", "Package GSTR-1 and compute GSTR-3B",
     "Packages the GSTR-1 return of a period from the sales register (CSV) with its SHA-256 "
     "digest, optionally writing the JSON for the offline tool (`gstr1`), and computes the "
     "GSTR-3B tax payable, with the eligible ITC from a purchase reconciliation (`gstr2b` and "
     "`register`) or as given (`eligible_itc`). Without `sales` the built-in package runs.",
     kPackageReportSchema},
}};

// The options the server sets itself rather than the caller.
bool server_option(std::string_view long_name) {
  return long_name == "--format" || long_name == "--output";
}

// "--supplier-gstin" -> "supplier_gstin".
std::string argument_name(std::string_view long_name) {
  std::string name(long_name.substr(2));
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

// "--supplier-gstin" -> "'supplier_gstin'", as messages about arguments name them.
std::string quoted_argument_name(std::string_view long_name) {
  return fmt::format("'{}'", argument_name(long_name));
}

const SubcommandRow& row_of(const ToolRow& tool) {
  for (const SubcommandRow& row : subcommand_table()) {
    if (row.name == tool.subcommand) return row;
  }
  // Every tool names a row (tools_test proves it).
  return subcommand_table().front();
}

bool has_option(const SubcommandRow& row, std::string_view long_name) {
  for (const OptionSpec& option : row.options) {
    if (option.long_name == long_name) return true;
  }
  return false;
}

void write_text(JsonWriter& w, std::string_view text) {
  w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void write_raw(JsonWriter& w, std::string_view json) {
  w.RawValue(json.data(), json.size(), rapidjson::kObjectType);
}

void write_choices(JsonWriter& w, const OptionSpec& option) {
  if (option.choices.empty()) return;
  w.Key("enum");
  w.StartArray();
  for (const std::string_view choice : option.choices) write_text(w, choice);
  w.EndArray();
}

void write_input_schema(JsonWriter& w, const SubcommandRow& row) {
  w.StartObject();
  w.Key("type");
  w.String("object");
  w.Key("properties");
  w.StartObject();
  for (const OptionSpec& option : row.options) {
    if (server_option(option.long_name)) continue;
    write_text(w, argument_name(option.long_name));
    w.StartObject();
    std::string description(option.help);
    if (option.file != FileRole::kNone) {
      description += option.repeatable ? " (paths relative to the root folder)"
                                       : " (a path relative to the root folder)";
    }
    if (!description.empty()) {
      w.Key("description");
      write_text(w, description);
    }
    w.Key("type");
    if (option.flag) {
      w.String("boolean");
    } else if (option.repeatable) {
      w.String("array");
      w.Key("items");
      w.StartObject();
      w.Key("type");
      w.String("string");
      write_choices(w, option);
      w.EndObject();
    } else {
      w.String("string");
      write_choices(w, option);
    }
    if (option.default_value) {
      w.Key("default");
      write_text(w, *option.default_value);
    }
    w.EndObject();
  }
  if (has_option(row, "--output") || has_option(row, "--format")) {
    w.Key("output");
    w.StartObject();
    w.Key("type");
    w.String("string");
    w.Key("description");
    w.String(
        "Write the whole report to this file (a path relative to the root folder; replaced only "
        "when complete): the JSON report where the run has one, else the text");
    w.EndObject();
  }
  w.Key("limit");
  w.StartObject();
  w.Key("type");
  w.String("integer");
  w.Key("minimum");
  w.Int(0);
  w.Key("default");
  w.Uint64(kDefaultLimit);
  w.Key("description");
  w.String("The most items of each list of the report in the result; longer lists are cut");
  w.EndObject();
  w.EndObject();
  w.Key("additionalProperties");
  w.Bool(false);
  w.EndObject();
}

void write_output_schema(JsonWriter& w, const ToolRow& tool) {
  w.StartObject();
  w.Key("type");
  w.String("object");
  if (tool.report_schema.empty()) {
    w.Key("properties");
    w.StartObject();
    w.Key("report");
    w.StartObject();
    w.Key("type");
    w.String("string");
    w.EndObject();
    w.EndObject();
    w.Key("required");
    w.StartArray();
    w.String("report");
    w.EndArray();
    w.EndObject();
    return;
  }
  if (tool.report_schema == kBrsReportSchema) {
    w.Key("$defs");
    write_raw(w, kBrsDefinitions);
  }
  w.Key("properties");
  w.StartObject();
  w.Key("truncated");
  write_raw(w, kTruncatedSchema);
  w.EndObject();
  w.Key("anyOf");
  w.StartArray();
  write_raw(w, tool.report_schema);
  write_raw(w, kTextReportSchema);
  w.EndArray();
  w.EndObject();
}

// A list cut by the filter: its JSON pointer, the items kept and how many there were.
struct Cut {
  std::string pointer;
  std::size_t total = 0;
};

// Copies a JSON report to a writer, keeping the first `limit` items of every array, and adds
// `truncated` to the top object when it cut any. Numbers are copied as written ("0.00" stays).
class CuttingHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CuttingHandler> {
 public:
  CuttingHandler(JsonWriter& writer, std::size_t limit) : w_(writer), limit_(limit) {}

  const std::vector<Cut>& cuts() const { return cuts_; }

  bool Null() {
    return scalar([&] { return w_.Null(); });
  }
  bool Bool(bool b) {
    return scalar([&] { return w_.Bool(b); });
  }
  bool Int(int i) {
    return scalar([&] { return w_.Int(i); });
  }
  bool Uint(unsigned u) {
    return scalar([&] { return w_.Uint(u); });
  }
  bool Int64(std::int64_t i) {
    return scalar([&] { return w_.Int64(i); });
  }
  bool Uint64(std::uint64_t u) {
    return scalar([&] { return w_.Uint64(u); });
  }
  bool Double(double d) {
    return scalar([&] { return w_.Double(d); });
  }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    return scalar([&] { return w_.RawValue(text, length, rapidjson::kNumberType); });
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return scalar([&] { return w_.String(text, length); });
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (skip_ > 0) return true;
    levels_.back().key.assign(text, length);
    return w_.Key(text, length);
  }
  bool StartObject() { return start(false); }
  bool StartArray() { return start(true); }
  bool EndObject(rapidjson::SizeType) {
    if (skip_ > 0) return --skip_, true;
    levels_.pop_back();
    if (levels_.empty() && !cuts_.empty()) {
      w_.Key("truncated");
      w_.StartArray();
      for (const Cut& cut : cuts_) {
        w_.StartObject();
        w_.Key("path");
        write_text(w_, cut.pointer);
        w_.Key("shown");
        w_.Uint64(limit_);
        w_.Key("total");
        w_.Uint64(cut.total);
        w_.EndObject();
      }
      w_.EndArray();
    }
    return w_.EndObject();
  }
  bool EndArray(rapidjson::SizeType) {
    if (skip_ > 0) return --skip_, true;
    if (levels_.back().count > limit_) cuts_.push_back({pointer(), levels_.back().count});
    levels_.pop_back();
    return w_.EndArray();
  }

 private:
  struct Level {
    bool array = false;
    std::size_t count = 0;  // the items of an array met so far
    std::string key;        // the member of an object being written
  };

  // Whether the value starting now is written: not inside a skipped one, nor past the limit.
  bool keep() {
    if (skip_ > 0) return false;
    if (!levels_.empty() && levels_.back().array) return levels_.back().count++ < limit_;
    return true;
  }
  template <typename Write>
  bool scalar(Write write) {
    return keep() ? write() : true;
  }
  bool start(bool array) {
    if (skip_ > 0) return ++skip_, true;
    if (!keep()) return skip_ = 1, true;
    levels_.push_back({array, 0, {}});
    return array ? w_.StartArray() : w_.StartObject();
  }
  // The JSON pointer of the innermost container.
  std::string pointer() const {
    std::string text;
    for (std::size_t i = 0; i + 1 < levels_.size(); ++i) {
      text += '/';
      if (levels_[i].array) {
        text += std::to_string(levels_[i].count - 1);
        continue;
      }
      for (const char c : levels_[i].key)
        text += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    }
    return text;
  }

  JsonWriter& w_;
  std::size_t limit_;
  std::vector<Level> levels_;
  int skip_ = 0;  // how deep inside a value that is left out
  std::vector<Cut> cuts_;
};

// What a command line gave: its exit status and its two streams.
struct Run {
  int status = 0;
  std::string out;
  std::string err;
};

// Parses `words` as the command line and, when the parse is good, runs the command.
std::variant<Run, std::string> run_words(EngineContext& context,
                                         const std::vector<std::string>& words) {
  std::vector<std::string_view> arguments(words.begin(), words.end());
  ParseOutcome outcome = parse_command_line(arguments);
  if (auto* early = std::get_if<EarlyExit>(&outcome)) return early->standard_error;
  std::ostringstream out;
  std::ostringstream err;
  Session session{context, out, err};
  Run run;
  run.status = dispatch(session, std::get<Cli>(outcome).command);
  run.out = std::move(out).str();
  run.err = std::move(err).str();
  return run;
}

// A result with isError and the texts given.
std::string error_result(std::span<const std::string> texts) {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("content");
  w.StartArray();
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    w.StartObject();
    w.Key("type");
    w.String("text");
    w.Key("text");
    write_text(w, text);
    w.EndObject();
  }
  w.EndArray();
  w.Key("isError");
  w.Bool(true);
  w.EndObject();
  return buffer.GetString();
}

std::string error_result(const std::string& text) { return error_result(std::span(&text, 1)); }

// The words of the command line a call stands for, or the protocol error of arguments that do
// not fit the schema. Path arguments leading outside the root are gathered in `outside`.
std::variant<std::vector<std::string>, ProtocolError> command_words(
    const SubcommandRow& row, const rapidjson::Value& arguments, const Root& root,
    std::vector<std::string>& outside, std::string& output, std::size_t& limit) {
  std::vector<std::string> words = {"kalmorith-taxmirlon", std::string(row.name)};
  auto invalid = [](std::string message) -> ProtocolError {
    return {kInvalidParams, std::move(message)};
  };
  auto check_path = [&](const std::string& name, const std::string& path) {
    if (!root.contains(path)) {
      outside.push_back(fmt::format("Error: argument '{}': '{}' is outside the root folder {}",
                                    name, path, root.path()));
    }
  };
  for (auto member = arguments.MemberBegin(); member != arguments.MemberEnd(); ++member) {
    const std::string name(member->name.GetString(), member->name.GetStringLength());
    const rapidjson::Value& value = member->value;
    if (name == "limit") {
      if (!value.IsUint64()) return invalid("argument 'limit' must be a whole number, 0 or more");
      limit = static_cast<std::size_t>(value.GetUint64());
      continue;
    }
    if (name == "output" && (has_option(row, "--output") || has_option(row, "--format"))) {
      if (!value.IsString()) return invalid("argument 'output' must be a string");
      output.assign(value.GetString(), value.GetStringLength());
      check_path(name, output);
      continue;
    }
    const OptionSpec* option = nullptr;
    for (const OptionSpec& candidate : row.options) {
      if (!server_option(candidate.long_name) && argument_name(candidate.long_name) == name)
        option = &candidate;
    }
    if (option == nullptr) return invalid(fmt::format("unknown argument '{}'", name));
    auto take = [&](const rapidjson::Value& item) -> std::optional<ProtocolError> {
      if (!item.IsString()) return invalid(fmt::format("argument '{}' must be a string", name));
      std::string text(item.GetString(), item.GetStringLength());
      if (!option->choices.empty()) {
        bool known = false;
        for (const std::string_view choice : option->choices) known = known || choice == text;
        if (!known) {
          return invalid(fmt::format("argument '{}' must be one of {}", name,
                                     fmt::join(option->choices, ", ")));
        }
      }
      if (option->file != FileRole::kNone) check_path(name, text);
      words.emplace_back(option->long_name);
      words.push_back(std::move(text));
      return std::nullopt;
    };
    if (option->flag) {
      if (!value.IsBool()) return invalid(fmt::format("argument '{}' must be true or false", name));
      if (value.GetBool()) words.emplace_back(option->long_name);
    } else if (option->repeatable) {
      if (!value.IsArray())
        return invalid(fmt::format("argument '{}' must be an array of strings", name));
      for (const auto& item : value.GetArray()) {
        if (auto error = take(item)) return *error;
      }
    } else if (auto error = take(value)) {
      return *error;
    }
  }
  return words;
}

// The values `words` give the file options of `row`, for the check that no output replaces an
// input; the other options are left out.
OptionValues file_values(const SubcommandRow& row, const std::vector<std::string>& words) {
  std::vector<std::vector<std::string>> values(row.options.size());
  std::vector<bool> given(row.options.size(), false);
  for (std::size_t i = 2; i < words.size();) {
    std::size_t k = 0;
    while (k < row.options.size() && row.options[k].long_name != words[i]) ++k;
    // command_words writes only the row's options, each followed by its value unless a flag.
    if (k == row.options.size() || row.options[k].flag || i + 1 == words.size()) {
      ++i;
      continue;
    }
    if (row.options[k].file != FileRole::kNone) {
      values[k].push_back(words[i + 1]);
      given[k] = true;
    }
    i += 2;
  }
  return OptionValues(std::move(values), row.options, std::move(given));
}

// Writes `text` to `path` through a temporary file renamed into place; the reason on failure.
std::optional<std::string> write_output(const std::string& path, std::string_view text) {
  auto created = formats::OutputFile::create(path);
  if (auto* reason = std::get_if<std::string>(&created)) return *reason;
  auto& file = std::get<formats::OutputFile>(created);
  file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
  return file.commit();
}

void write_text_block(JsonWriter& w, std::string_view text) {
  w.StartObject();
  w.Key("type");
  w.String("text");
  w.Key("text");
  write_text(w, text);
  w.EndObject();
}

}  // namespace

void write_tool_list(JsonWriter& w) {
  w.StartArray();
  for (const ToolRow& tool : kTools) {
    const SubcommandRow& row = row_of(tool);
    w.StartObject();
    w.Key("name");
    write_text(w, tool.name);
    w.Key("title");
    write_text(w, tool.title);
    w.Key("description");
    write_text(w, fmt::format("{} Runs `{} {}` with the same options.", tool.description,
                              kProgramName, row.name));
    w.Key("inputSchema");
    write_input_schema(w, row);
    w.Key("outputSchema");
    write_output_schema(w, tool);
    w.EndObject();
  }
  w.EndArray();
}

std::variant<std::string, ProtocolError> call_tool(EngineContext& context, const Root& root,
                                                   const rapidjson::Value& params) {
  const auto name = params.FindMember("name");
  if (name == params.MemberEnd() || !name->value.IsString())
    return ProtocolError{kInvalidParams, "tools/call needs the tool's name"};
  const std::string_view tool_name(name->value.GetString(), name->value.GetStringLength());
  const ToolRow* tool = nullptr;
  for (const ToolRow& candidate : kTools) {
    if (candidate.name == tool_name) tool = &candidate;
  }
  if (tool == nullptr)
    return ProtocolError{kInvalidParams, fmt::format("Unknown tool: {}", tool_name)};
  const SubcommandRow& row = row_of(*tool);

  static const rapidjson::Value kNoArguments(rapidjson::kObjectType);
  const rapidjson::Value* arguments = &kNoArguments;
  if (const auto given = params.FindMember("arguments"); given != params.MemberEnd()) {
    if (!given->value.IsObject())
      return ProtocolError{kInvalidParams, "tools/call's arguments must be an object"};
    arguments = &given->value;
  }
  std::vector<std::string> outside;
  std::string output;
  std::size_t limit = kDefaultLimit;
  auto made = command_words(row, *arguments, root, outside, output, limit);
  if (auto* error = std::get_if<ProtocolError>(&made)) return *error;
  if (!outside.empty()) return error_result(outside);
  std::vector<std::string> words = std::move(std::get<std::vector<std::string>>(made));

  // The output may be neither an input nor another output, as on the command line; the check
  // is the command line's own, naming the arguments as the caller gave them.
  std::optional<ExtraOutput> extra;
  if (!output.empty()) extra = ExtraOutput{"'output'", output};
  if (auto clash =
          check_distinct_files(file_values(row, words), row.options, extra, quoted_argument_name))
    return error_result(fmt::format("Error: arguments {}", *clash));

  // The JSON report where the command gives one for these arguments; the text otherwise. The
  // parse decides, with the command line's own rules (--format applies to files given).
  bool json = false;
  std::variant<Run, std::string> ran = std::string();
  if (!tool->report_schema.empty()) {
    std::vector<std::string> with_format = words;
    with_format.insert(with_format.end(), {"--format", "json"});
    const std::vector<std::string_view> check(with_format.begin(), with_format.end());
    if (std::holds_alternative<Cli>(parse_command_line(check))) {
      json = true;
      ran = run_words(context, with_format);
    }
  }
  if (!json) ran = run_words(context, words);
  if (auto* usage = std::get_if<std::string>(&ran)) return error_result(*usage);
  Run& run = std::get<Run>(ran);
  if (run.status != 0) return error_result(std::array{run.err, run.out});

  if (!output.empty()) {
    if (auto reason = write_output(output, run.out))
      return error_result(fmt::format("Error: {}: {}", output, *reason));
  }

  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("structuredContent");
  std::vector<Cut> cuts;
  if (json) {
    CuttingHandler handler(w, limit);
    rapidjson::Reader reader;
    rapidjson::StringStream stream(run.out.c_str());
    constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag;
    if (reader.Parse<kFlags>(stream, handler).IsError()) {
      return ProtocolError{kInternalError,
                           fmt::format("the JSON report could not be read back: {}",
                                       rapidjson::GetParseError_En(reader.GetParseErrorCode()))};
    }
    cuts = handler.cuts();
  } else {
    w.StartObject();
    w.Key("report");
    write_text(w, run.out);
    w.EndObject();
  }
  const std::size_t structured_end = buffer.GetSize();

  w.Key("content");
  w.StartArray();
  if (!json) {
    write_text_block(w, run.out);
  } else if (cuts.empty()) {
    // The text report of the same run, for a reader of `content`; a context of its own keeps
    // the server's run counts to one per call.
    EngineContext scratch = EngineContext::build_from_environment();
    auto text = run_words(scratch, words);
    if (auto* again = std::get_if<Run>(&text); again != nullptr && again->status == 0) {
      write_text_block(w, again->out);
    }
  } else {
    std::string note = "The report is too long to show whole:";
    for (const Cut& cut : cuts) {
      note += fmt::format(" {} has {} items, the first {} shown;",
                          cut.pointer.empty() ? "/" : cut.pointer, cut.total, limit);
    }
    note += output.empty() ? " give `output` to have the whole report written to a file."
                           : fmt::format(" the whole report is in {}.", output);
    write_text_block(w, note);
    // The cut report as text, for clients that read only `content`.
    const std::string structured(buffer.GetString(), structured_end);
    write_text_block(w, std::string_view(structured).substr(structured.find(':') + 1));
  }
  if (!run.err.empty()) write_text_block(w, run.err);
  w.EndArray();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace taxmirlon::mcp
