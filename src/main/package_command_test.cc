#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/testing/run_program.h"

namespace taxmirlon {
namespace {

using testing::run_program;

// The whole report for `period`, with the digest that `printf %s TEXT | sha256sum` gives
// for the digest text of the built-in GSTIN and that period.
std::string expected_report(const std::string& period, const std::string& hash) {
  return "\n📦 Packaging 1-Click Cryptographically Signed GST Returns for " + period +
         "...\n"
         " GSTR-1 Period        : " +
         period +
         "\n"
         " GSTR-1 SHA-256 Hash  : " +
         hash +
         "\n"
         " GSTR-3B Tax Payable  : INR 30000.00\n"
         " Ready for NIC/GSTN Direct File Upload ✅\n";
}

constexpr const char* kHash102026 =
    "6ed3dbfb892d0ee97b2d83f82c996c3b573c1b838b6eab48fd30d1f440c7c272";

TEST(PackageCommand, EveryPeriodSpellingPrintsTheExactReport) {
  struct Case {
    std::vector<std::string> arguments;
    std::string period;
    std::string hash;
  } cases[] = {
      {{"package"}, "102026", kHash102026},
      {{"package", "-p", "102026"}, "102026", kHash102026},
      {{"package", "--period", "102026"}, "102026", kHash102026},
      {{"package", "--period=102026"}, "102026", kHash102026},
      {{"package", "-p", "042027"},
       "042027",
       "9fa8007132e63f24197aa67551db1d0e21944a73a0abceb0837673eb5593eaa0"},
      {{"package", "--period", "042027"},
       "042027",
       "9fa8007132e63f24197aa67551db1d0e21944a73a0abceb0837673eb5593eaa0"},
      {{"package", "--period=abc"},
       "abc",
       "dc53fb9c2978b62a2ecc2a66c81e2077bcd7594bc7604d83d55e91e5e5a03ca7"},
      {{"package", "-p", ""},
       "",
       "b8ab1655dd1a2cf8b605c3408e2185b397c98fd141733aa1543d01aa422ee028"},
      {{"package", "--period="},
       "",
       "b8ab1655dd1a2cf8b605c3408e2185b397c98fd141733aa1543d01aa422ee028"},
      {{"package", "--period", "Oktober–2026 ✅"},
       "Oktober–2026 ✅",
       "7231b45d5cc458c7f8f4322ca882960d837e27c70a643d8a100802c55b8ac55a"},
      {{"package", "-p", "अक्टूबर-२०२६"},
       "अक्टूबर-२०२६",
       "ba7b96dc1ef9491416cd81949991b3dfea953d5463597f3fcfcafba63c1e4059"},
  };
  for (const auto& c : cases) {
    std::string command_line;
    for (const auto& a : c.arguments) command_line += " [" + a + "]";
    SCOPED_TRACE(command_line);
    const auto run = run_program(c.arguments);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.standard_output, expected_report(c.period, c.hash));
    EXPECT_EQ(run.standard_error, "");
  }
}

TEST(PackageCommand, TwoRunsPrintIdenticalReports) {
  const auto first = run_program({"package", "-p", "112026"});
  const auto second = run_program({"package", "-p", "112026"});
  EXPECT_EQ(first.standard_output,
            expected_report("112026",
                            "4b2e183d1e6a9fd0098a690e554a81e64d493386a98cd50b0e89b6d455024edd"));
  EXPECT_EQ(first.standard_output, second.standard_output);
}

}  // namespace
}  // namespace taxmirlon
