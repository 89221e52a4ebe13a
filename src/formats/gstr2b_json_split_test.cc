// Gstr2bSplitRead against read_gstr2b: for every document and every count of parts the text is
// cut into, the same statement, or the same problems in the same order.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "formats/gstr2b_json.h"

namespace taxmirlon::formats {
namespace {

struct Read {
  std::optional<Gstr2bStatement> statement;
  std::vector<std::string> problems;  // each as written to the user
  std::uint64_t problem_count = 0;
  std::size_t parts = 1;
};

Read problems_of(std::optional<Gstr2bStatement> statement, const Problems& problems) {
  Read result{std::move(statement), {}, problems.count(), 1};
  for (const Problem& p : problems.kept()) result.problems.push_back(to_string(p));
  return result;
}

Read read_whole(std::string_view text) {
  Problems problems;
  auto statement = read_gstr2b(text, "2b.json", problems);
  return problems_of(std::move(statement), problems);
}

// How the tail parts get read: by `read` itself, by `help` before `read` on the same thread,
// by `help` on a second thread at the same time, or one by `help` first and the rest by
// `read` and a second thread.
enum class Helper { None, First, Thread, Mixed };

Read read_split(std::string_view text, std::size_t parts, Helper helper) {
  Problems problems;
  Gstr2bSplitRead split(text, "2b.json", parts, 0);
  if (helper == Helper::First) {
    while (split.help()) {
    }
  }
  if (helper == Helper::Mixed) split.help();
  std::thread helping;
  if (helper == Helper::Thread || helper == Helper::Mixed) {
    helping = std::thread([&split] {
      while (split.help()) {
      }
    });
  }
  auto statement = split.read(problems);
  if (helping.joinable()) helping.join();
  EXPECT_FALSE(split.help());  // returns at once, whatever happened
  Read result = problems_of(std::move(statement), problems);
  result.parts = split.parts();
  return result;
}

void expect_same(const Read& split, const Read& whole) {
  EXPECT_EQ(split.problems, whole.problems);
  EXPECT_EQ(split.problem_count, whole.problem_count);
  ASSERT_EQ(split.statement.has_value(), whole.statement.has_value());
  if (!whole.statement) return;
  const Gstr2bStatement& a = *split.statement;
  const Gstr2bStatement& b = *whole.statement;
  EXPECT_EQ(a.file, b.file);
  EXPECT_EQ(a.gstin, b.gstin);
  EXPECT_EQ(a.period, b.period);
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    ASSERT_TRUE(a.entries[i] == b.entries[i])
        << "entry " << i << ": " << a.entries[i].invoice_number << " against "
        << b.entries[i].invoice_number;
  }
  for (std::size_t s = 0; s < kGstr2bSections; ++s) {
    EXPECT_EQ(a.read[s].documents, b.read[s].documents) << section_key(Gstr2bSection(s));
    EXPECT_EQ(a.read[s].paise, b.read[s].paise) << section_key(Gstr2bSection(s));
    EXPECT_EQ(a.declared[s].paise, b.declared[s].paise) << section_key(Gstr2bSection(s));
  }
  EXPECT_EQ(a.has_summary, b.has_summary);
  EXPECT_EQ(a.warnings, b.warnings);
  EXPECT_TRUE(a.rejected == b.rejected);
  EXPECT_TRUE(a.reversals == b.reversals);
  EXPECT_EQ(a.has_rejected, b.has_rejected);
  EXPECT_EQ(a.has_reversals, b.has_reversals);
  for (std::size_t s = 0; s < kGstr2bSections; ++s) {
    EXPECT_EQ(a.rejected_read[s].paise, b.rejected_read[s].paise);
    EXPECT_EQ(a.reversal_read[s].paise, b.reversal_read[s].paise);
    EXPECT_EQ(a.rejected_declared[s].paise, b.rejected_declared[s].paise);
    EXPECT_EQ(a.reversal_declared[s].paise, b.reversal_declared[s].paise);
  }
}

// A download of `suppliers` b2b suppliers and whatever else a case puts around them.
struct Shape {
  bool items = false;        // amounts in items rather than on the invoice
  int ctin_after = 0;        // every so many suppliers write ctin after their invoices
  std::string before{};      // docdata members before b2b, each with its comma
  std::string after{};       // docdata members after b2b, each with its leading comma
  std::string data_after{};  // members of data after docdata, each with its leading comma
  std::string itcsumm = R"({"itcavl":{"nonrevsup":{"b2b":{"igst":1.5}}}})";
  int odd_supplier = -1;  // the supplier written as `odd` instead
  std::string odd{};
  std::string extra{};  // a member every supplier has besides its own
  // Suppliers before this one have amounts near the end of the range of the sums, which
  // then saturate on the way.
  int huge_before = 0;
};

std::string b2b_supplier(const Shape& shape, int i) {
  if (i == shape.odd_supplier) return shape.odd;
  const std::string ctin = fmt::format(R"("ctin":"{:02}AAAAA{:04}A1Z5")", i % 37 + 1, i);
  std::string amounts =
      i < shape.huge_before
          ? fmt::format(R"("txval":{}e16,"igst":{})", i % 3 == 0 ? 9 : -4, i * 0.25)
          : fmt::format(R"("txval":{}.{:02},"cgst":{},"sgst":{})", 1000 + i, i % 100, i * 0.09,
                        i * 0.09);
  if (shape.items) amounts = fmt::format(R"("items":[{{{}}},{{"txval":7,"igst":1.26}}])", amounts);
  const std::string invoices =
      fmt::format(R"("inv":[{{"inum":"INV/{0}","dt":"{1:02}-10-2026","itcavl":"{2}",{3}}}{4}])", i,
                  i % 28 + 1, i % 5 == 0 ? "N" : "Y", amounts,
                  i % 4 == 0 ? fmt::format(R"(,{{"inum":"INV/{}/B","dt":"01-10-2026"}})", i) : "");
  const std::string name = fmt::format(R"("trdnm":"SUPPLIER {}")", i);
  if (shape.ctin_after > 0 && i % shape.ctin_after == 0) {
    return fmt::format("{{{},{}{},{}}}", name, invoices, shape.extra, ctin);
  }
  return fmt::format("{{{},{},\"supprd\":\"102026\",{}{}}}", ctin, name, invoices, shape.extra);
}

std::string download(const Shape& shape, int suppliers) {
  std::string text = R"({"chksum":"ab","data":{"gstin":"07AAAAA0000A1Z5","rtnprd":"102026",)";
  text += R"("itcsumm":)" + shape.itcsumm + R"(,"docdata":{)" + shape.before + R"("b2b":[)";
  for (int i = 0; i < suppliers; ++i) {
    if (i > 0) text += i % 7 == 0 ? ",\n  " : ",";
    text += b2b_supplier(shape, i);
  }
  text += "]" + shape.after + "}" + shape.data_after + "}}";
  return text;
}

// `count` suppliers of `section` in the b2b layout, with its own key for their documents.
std::string section(std::string_view section, std::string_view list, std::string_view document,
                    int count) {
  std::string text = fmt::format(R"("{}":[)", section);
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += fmt::format(R"({{"ctin":"27BBBBB{:04}B1Z5","trdnm":"OTHER {}","{}":[{}]}})", i, i, list,
                        fmt::format(fmt::runtime(document), i));
  }
  return text + "]";
}

const std::string kNotes = section(
    "cdnr", "nt", R"({{"ntnum":"CN/{}","dt":"03-10-2026","typ":"C","txval":10,"igst":1.8}})", 300);
const std::string kIsd =
    section("isd", "doclist",
            R"({{"docnum":"ISD/{}","docdt":"04-10-2026","doctyp":"ISDI","igst":5}})", 200);
// Amendments list invoices under "inv", as b2b does: guesses land on them.
const std::string kAmended = section(
    "b2ba", "inv",
    R"({{"inum":"A/{0}","oinum":"INV/{0}","dt":"05-10-2026","txval":100,"cgst":9,"sgst":9}})", 400);
// A value the reader passes over that holds what looks like b2b suppliers.
const std::string kLookalike =
    R"(,"x":{)" + section("b2b", "inv", R"({{"inum":"L/{}","dt":"01-10-2026"}})", 300) + "}";

// The documents rejected in IMS and those to reverse, in b2b sections of their own that
// guesses land on.
const std::string kRejected =
    R"(,"docRejdata":{)" +
    section("b2b", "inv",
            R"({{"inum":"R/{}","dt":"01-10-2026","txval":50,"igst":9,"imsStatus":"R"}})", 300) +
    "}";
const std::string kReversals =
    R"(,"itcrev":{)" +
    section("b2b", "inv", R"({{"inum":"V/{}","dt":"01-10-2026","igst":1.8,"rsn":"R37A"}})", 300) +
    "}";

struct Case {
  std::string_view name;
  Shape shape{};
  int suppliers = 1200;
  // What is done to the text after it is written.
  std::function<void(std::string&)> edit = nullptr;
  // A tail part that warns is read again as a whole, for the warnings in their order.
  bool warns_in_tail = false;
};

TEST(Gstr2bSplitReadTest, GivesWhatAReadOfTheWholeGivesWhereverItSplits) {
  const auto bad_date = [](int i) {
    return fmt::format(
        R"({{"ctin":"29AAAAA{:04}A1Z5","inv":[{{"inum":"BAD","dt":"31-02-2026"}}]}})", i);
  };
  const auto no_comma = [](int i) {
    return fmt::format(R"({{"ctin":"29AAAAA{:04}A1Z5" "inv":[]}})", i);
  };
  // Puts `byte` into the trade name `name` (as the generator writes it).
  const auto byte_in = [](std::string_view name, char byte) {
    return [name, byte](std::string& text) { text[text.find(name) + 3] = byte; };
  };
  const std::vector<Case> cases = {
      {"amounts on the invoice, b2b last", {}},
      {"amounts in items", {.items = true}},
      {"ctin after the invoices now and then", {.ctin_after = 3}},
      {"ctin never first", {.ctin_after = 1}},
      {"sections before and after b2b",
       {.before = kAmended + "," + kNotes + ",", .after = "," + kIsd + "," + kNotes}},
      {"a guess lands in b2ba after b2b", {.after = "," + kAmended}},
      {"a guess lands in a value passed over after docdata", {.data_after = kLookalike}},
      {"a guess lands in a value passed over inside b2b",
       {.extra = R"(,"x":[{"a":1},{"ctin":"1","inv":[]}])"}},
      {"documents rejected in IMS and to reverse",
       {.after = kReversals,
        .data_after = kRejected,
        .itcsumm = R"({"itcavl":{"b2b":{"igst":1}},"itcRejected":{"b2b":{"igst":2700}}})"}},
      {"an IMS status the reader does not know, in the tail part",
       {.odd_supplier = 1110,
        .odd = R"({"ctin":"29AAAAA1110A1Z5","inv":[{"inum":"X","dt":"01-10-2026",)"
               R"("imsStatus":"accepted"}]})"},
       1200,
       nullptr,
       true},
      {"an unknown section warns", {.before = R"("b2bx":[],)", .after = R"(,"impgx":{})"}},
      {"sums near the end of their range", {.huge_before = 600}},
      {"a problem in the head part", {.odd_supplier = 90, .odd = bad_date(90)}},
      {"a problem in the tail part", {.odd_supplier = 1110, .odd = bad_date(1110)}},
      {"a syntax error in the head part", {.odd_supplier = 180, .odd = no_comma(180)}},
      {"a syntax error in the tail part", {.odd_supplier = 1020, .odd = no_comma(1020)}},
      {"an empty supplier", {.odd_supplier = 600, .odd = "{}"}},
      {"a byte-order mark", {}, 1200, [](std::string& text) { text.insert(0, "\xEF\xBB\xBF"); }},
      {"cut short", {}, 1200, [](std::string& text) { text.resize(text.size() * 7 / 10); }},
      {"a NUL byte in the tail part", {}, 1200, byte_in("SUPPLIER 960", '\0')},
      {"a NUL byte in the head part", {}, 1200, byte_in("SUPPLIER 120", '\0')},
      {"text that is not ASCII in both parts",
       {},
       1200,
       [](std::string& text) {
         for (const std::string_view at : {"SUPPLIER 120", "SUPPLIER 960"}) {
           text.replace(text.find(at), 8, "SUPPLIER \xE2\x82\xB9 M\xC3\xBCller");
         }
       }},
      {"ill-formed UTF-8 in the tail part", {}, 1200, byte_in("SUPPLIER 960", '\xFF')},
      {"ill-formed UTF-8 in the head part", {}, 1200, byte_in("SUPPLIER 120", '\xC0')},
      {"trailing text", {}, 1200, [](std::string& text) { text += " {}"; }},
      {"an array closed twice",
       {},
       1200,
       [](std::string& text) { text.insert(text.rfind('{', text.find("SUPPLIER 601")), "]"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = download(c.shape, c.suppliers);
    if (c.edit) c.edit(text);
    const Read whole = read_whole(text);
    std::size_t most_parts = 1;
    // The cuts lie where the count of parts puts them whoever reads the parts; each count is
    // read with the parts taken in each of the ways in turn.
    constexpr std::array<std::size_t, 7> kParts = {2, 3, 4, 6, 9, 13, 20};
    for (std::size_t step = 0; step < kParts.size(); ++step) {
      SCOPED_TRACE(fmt::format("{} parts", kParts[step]));
      const Read split = read_split(text, kParts[step], Helper(step % 4));
      expect_same(split, whole);
      most_parts = std::max(most_parts, split.parts);
      if (::testing::Test::HasFailure()) return;
    }
    // The good documents whose suppliers mostly begin with ctin are read in parts; in as many
    // as asked for when b2b is all of docdata. Where every supplier holds a lookalike, every
    // guess may land in one, and the text is read whole (correct, only slower).
    const bool splittable = whole.statement && c.shape.ctin_after != 1 && !c.warns_in_tail;
    if (c.shape.extra.empty()) {
      EXPECT_EQ(most_parts > 1, splittable);
    } else if (!splittable) {
      EXPECT_EQ(most_parts, 1U);
    }
    if (splittable && c.shape.extra.empty() && c.shape.before.empty() && c.shape.after.empty() &&
        c.shape.data_after.empty()) {
      EXPECT_EQ(most_parts, kParts.back());
    }
  }
}

TEST(Gstr2bSplitReadTest, ReadsWholeWhatIsTooSmallOrAskedForInOnePart) {
  const std::string text = download({}, 200);
  const Read whole = read_whole(text);
  for (const std::size_t parts : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE(parts);
    Problems problems;
    Gstr2bSplitRead split(text, "2b.json", parts, parts == 4 ? text.size() + 1 : 0);
    EXPECT_EQ(split.tail_parts(), 0U);
    EXPECT_FALSE(split.help());
    expect_same(problems_of(split.read(problems), problems), whole);
    EXPECT_EQ(split.parts(), 1U);
  }
}

}  // namespace
}  // namespace taxmirlon::formats
