// Bank reconciliation on books of real size: as many statement lines as cash-book entries,
// by the built-in rules and itemised.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <vector>

#include "lib/engine_context.h"
#include "pos_invoicing_engine/books/bank_reconciliation.h"
#include "pos_invoicing_engine/books/itemised_reconciliation.h"

namespace {

namespace books = pos_invoicing_engine::books;
using taxmirlon::EngineContext;
using taxmirlon::MasterKey;

struct Books {
  std::vector<books::BankStatementLine> statement;
  std::vector<books::CashBookEntry> cash_book;
};

// A month of a busy account: NEFT credits and debits whose UTR numbers appear in the
// narration, most of them booked under the same number; cheques the bank has not yet
// cleared; and a monthly charge per hundred lines.
Books typical_books(std::int64_t size) {
  Books b;
  for (std::int64_t i = 0; i < size; ++i) {
    const double amount = static_cast<double>(1000 + (i * 7919) % 250000) + 0.25;
    const std::string utr = fmt::format("UTR{:09}", i);
    if (i % 100 == 99) {
      b.statement.push_back(
          {"2026-10-31", fmt::format("SMS CHARGES {}", i), utr, 59.00, 0.00, 1e6});
    } else if (i % 2 == 0) {
      b.statement.push_back(
          {"2026-10-15", fmt::format("NEFT-{}-CLIENT{}", utr, i % 500), utr, 0.00, amount, 1e6});
    } else {
      b.statement.push_back({"2026-10-15", fmt::format("NEFT-{}-VENDOR{}", utr, i % 500),
                             fmt::format("BNK{}", i), amount, 0.00, 1e6});
    }
    if (i % 10 == 3) {
      b.cash_book.push_back({"2026-10-14", "VENDOR CHEQUE", fmt::format("CHQ{:06}", i),
                             fmt::format("V-{}", i), amount, 0.00});
    } else if (i % 2 == 0) {
      b.cash_book.push_back(
          {"2026-10-15", "CLIENT RECEIPT", utr, fmt::format("V-{}", i), 0.00, amount});
    } else {
      b.cash_book.push_back(
          {"2026-10-15", "VENDOR PAYMENT", utr, fmt::format("V-{}", i), amount, 0.00});
    }
  }
  return b;
}

// Every amount the same and no reference shared: a search that first gathers the lines of
// an agreeing amount would look at every line for every entry.
Books same_amount_books(std::int64_t size) {
  Books b;
  for (std::int64_t i = 0; i < size; ++i) {
    b.statement.push_back(
        {"2026-10-15", fmt::format("NEFT-L{}", i), fmt::format("L{}", i), 1000.00, 1000.00, 1e6});
    b.cash_book.push_back(
        {"2026-10-15", "BOOKED", fmt::format("E{}", i), fmt::format("V-{}", i), 1000.00, 1000.00});
  }
  return b;
}

// Cheques the bank pads to ten digits and the books do not, one per line, each amount
// shared by a hundred of them: pairing by reference goes through the zero-stripped key.
Books padded_cheque_books(std::int64_t size) {
  Books b;
  for (std::int64_t i = 0; i < size; ++i) {
    const double amount = static_cast<double>(500 + i % 100);
    b.statement.push_back({"2026-10-15", fmt::format("CLG CHQ {:010}", 100000 + i),
                           fmt::format("{:010}", 100000 + i), amount, 0.00, 1e6});
    b.cash_book.push_back({"2026-10-14", "VENDOR CHEQUE", fmt::format("{}", 100000 + i),
                           fmt::format("V-{}", i), amount, 0.00});
  }
  return b;
}

// Nothing booked with a reference and every amount the same: all pairing falls to the
// last round, where every entry may take every line.
Books unreferenced_books(std::int64_t size) {
  Books b;
  for (std::int64_t i = 0; i < size; ++i) {
    b.statement.push_back({"2026-10-15", "CASH DEPOSIT", "", 0.00, 1000.00, 1e6});
    b.cash_book.push_back({"2026-10-15", "CASH", "", fmt::format("V-{}", i), 0.00, 1000.00});
  }
  return b;
}

// References behind channels' prefixes: the bank's "UPI/123456" or "CHQ 000452" against the
// books' bare numbers, every amount shared by a hundred of them, and one payment in fifty
// that the bank lists twice, so that the channel round holds both lines and the entry.
Books channel_books(std::int64_t size) {
  Books b;
  for (std::int64_t i = 0; i < size; ++i) {
    const double amount = static_cast<double>(500 + i % 100);
    const std::int64_t number = 400000 + i;
    const bool cheque = i % 2 == 0;
    const std::string reference =
        cheque ? fmt::format("CHQ {:010}", number) : fmt::format("UPI/{}", number);
    b.statement.push_back({"2026-10-15", "TRANSFER", reference, amount, 0.00, 1e6});
    if (i % 50 == 7) {
      b.statement.push_back({"2026-10-16", "TRANSFER", reference, amount, 0.00, 1e6});
    }
    b.cash_book.push_back(
        {"2026-10-14", "PAYMENT", fmt::format("{}", number), fmt::format("V-{}", i), amount, 0.00});
  }
  return b;
}

template <Books (*make)(std::int64_t)>
void BM_ReconcileBrs(benchmark::State& state) {
  const Books b = make(state.range(0));
  EngineContext context = EngineContext::build(EngineContext::TimePoint(), MasterKey());
  for (auto _ : state) {
    benchmark::DoNotOptimize(context.reconcile_brs(1e6, b.statement, b.cash_book));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <Books (*make)(std::int64_t)>
void BM_ReconcileBrsItemised(benchmark::State& state) {
  const Books b = make(state.range(0));
  EngineContext context = EngineContext::build(EngineContext::TimePoint(), MasterKey());
  for (auto _ : state) {
    benchmark::DoNotOptimize(context.reconcile_brs_itemised(1e6, b.statement, b.cash_book));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ReconcileBrs<typical_books>)
    ->Name("BM_ReconcileBrs/typical")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReconcileBrs<same_amount_books>)
    ->Name("BM_ReconcileBrs/same_amount")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ReconcileBrsItemised<typical_books>)
    ->Name("BM_ReconcileBrsItemised/typical")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReconcileBrsItemised<same_amount_books>)
    ->Name("BM_ReconcileBrsItemised/same_amount")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReconcileBrsItemised<padded_cheque_books>)
    ->Name("BM_ReconcileBrsItemised/padded_cheques")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReconcileBrsItemised<channel_books>)
    ->Name("BM_ReconcileBrsItemised/channel_prefixes")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReconcileBrsItemised<unreferenced_books>)
    ->Name("BM_ReconcileBrsItemised/unreferenced")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
