// reconcile-bench REGISTER.csv GSTR2B.csv: loads the generator's two files, times
// `reconcile_2b` alone and prints the summary in the form of the generator's expected_N.txt,
// then the time:
//   total_records=  ExactMatch=  ValueMismatch=  MissingInGstr2b=  MissingInPurchaseBooks=
//   claimable_itc=  at_risk_itc=  (two decimals)   t_reconcile_s=
// one per line on standard output. Standard error gets the processor time of the same call
// (on a busy machine it tells the wait for a processor apart from the work) and the memory
// figures: the resident size once the input is loaded, and the peak of the whole run.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>

#include "bench/reconcile_bench_data.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "pos_invoicing_engine/money.h"

namespace {

// A "VmRSS:" or "VmHWM:" figure of /proc/self/status, in KiB.
long status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return -1;
}

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: reconcile-bench REGISTER.csv GSTR2B.csv\n", stderr);
    return 2;
  }
  namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
  const auto purchase_register = taxmirlon::bench::load_purchase_register_csv(argv[1]);
  const auto gstr2b = taxmirlon::bench::load_gstr2b_csv(argv[2]);
  const long loaded_kib = status_kib("VmRSS:");

  const double cpu_start = process_cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  const reconciler::ReconciliationSummary summary =
      reconciler::reconcile_2b(gstr2b, purchase_register);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double cpu_seconds = process_cpu_seconds() - cpu_start;

  fmt::print(
      "total_records={}\nExactMatch={}\nValueMismatch={}\nMissingInGstr2b={}\n"
      "MissingInPurchaseBooks={}\nclaimable_itc={}\nat_risk_itc={}\nt_reconcile_s={:.6f}\n",
      summary.total_records, summary.exact_match_count, summary.value_mismatch_count,
      summary.missing_in_gstr2b_count, summary.missing_in_purchase_books_count,
      pos_invoicing_engine::format_money(summary.claimable_itc),
      pos_invoicing_engine::format_money(summary.at_risk_itc), elapsed.count());
  std::fflush(stdout);
  const long peak_kib = status_kib("VmHWM:");
  fmt::print(
      stderr,
      "cpu_reconcile_s={:.6f}\nrss_after_load_kib={}\npeak_rss_kib={}\npeak_to_loaded={:.2f}\n",
      cpu_seconds, loaded_kib, peak_kib,
      static_cast<double>(peak_kib) / static_cast<double>(loaded_kib));
  return 0;
}
