// sample-files N DIR: writes a busy month's files into DIR (sample_files.h), for the release
// build's profile training and for trying the program by hand:
//   gstr2b.json, register.csv        N invoices, the download's amounts on each invoice
//   gstr2a.json                      the same N invoices as a GSTR-2A
//   gstr2b_items.json, register_items.csv   N/10, amounts in item lists
//   statement.csv, cash_book.csv     N/2 lines of an HDFC statement and their cash book
//   sales.csv                        N/2 lines of the sales register
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "bench/reconcile_bench_data.h"
#include "bench/sample_files.h"

namespace {

bool write(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) std::fprintf(stderr, "sample-files: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

bool write_month(const std::filesystem::path& dir, std::size_t n, bool items,
                 std::string_view suffix) {
  const taxmirlon::bench::ReconcileBenchData month = taxmirlon::bench::generate_reconcile_data(n);
  if (!items && !write(dir / "gstr2a.json", taxmirlon::bench::gstr2a_download_of(month.gstr2b))) {
    return false;
  }
  return write(dir / ("gstr2b" + std::string(suffix) + ".json"),
               taxmirlon::bench::gstr2b_download_of(month.gstr2b, items)) &&
         write(dir / ("register" + std::string(suffix) + ".csv"),
               taxmirlon::bench::purchase_register_csv_of(month.purchase_register));
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = 0;
  const std::string_view count = argc == 3 ? argv[1] : "";
  if (argc != 3 || std::from_chars(count.data(), count.data() + count.size(), n).ptr !=
                       count.data() + count.size()) {
    std::fputs("usage: sample-files N DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path dir = argv[2];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const taxmirlon::bench::BankBooks books =
      taxmirlon::bench::bank_books_of(static_cast<long>(n / 2));
  const bool written =
      write_month(dir, n, false, "") && write_month(dir, n / 10, true, "_items") &&
      write(dir / "statement.csv", books.statement) &&
      write(dir / "cash_book.csv", books.cash_book) &&
      write(dir / "sales.csv",
            taxmirlon::bench::sales_register_csv(static_cast<std::int64_t>(n / 2)));
  return written ? 0 : 1;
}
