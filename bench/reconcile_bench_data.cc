#include "bench/reconcile_bench_data.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <utility>

#include "pos_invoicing_engine/fatal.h"

namespace taxmirlon::bench {
namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using pos_invoicing_engine::fatal;

// The generator's random source: a 64-bit LCG whose top 31 bits are drawn.
class Lcg {
 public:
  std::uint64_t draw(std::uint64_t m) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state_ >> 33) % m;
  }

 private:
  std::uint64_t state_ = 2026;
};

// Paise as rupees: exactly what parsing the generator's "%d.%02d" text gives.
double rupees(std::int64_t paise) {
  const std::string text = fmt::format("{}.{:02}", paise / 100, paise % 100);
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

struct Heads {
  std::int64_t igst = 0, cgst = 0, sgst = 0;
};

Heads split_tax(std::int64_t x, std::uint64_t inter) {
  return inter == 0 ? Heads{x, 0, 0} : Heads{0, x / 2, x - x / 2};
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The key variation applied to one copy of the key.
std::pair<std::string, std::string> vary(const std::string& gstin, const std::string& invoice,
                                         std::uint64_t v, std::uint64_t w) {
  if (v < 50) {
    switch (w % 4) {
      case 0:
        return {lower(gstin), invoice};
      case 1:
        return {" " + gstin, invoice + " "};
      case 2:
        return {gstin, lower(invoice) + "\t"};
      default:
        return {"\t" + gstin, "  " + invoice};
    }
  }
  switch (w % 3) {
    case 0:
      return {gstin, invoice + "\u00a0"};
    case 1:
      return {gstin, invoice + "/gro\u00df"};
    default:
      return {gstin, invoice + "/caf\u00e9"};
  }
}

std::string other_suffix(std::uint64_t v, std::uint64_t w) {
  if (v >= 50 && v < 55) {
    if (w % 3 == 1) return "/GROSS";
    if (w % 3 == 2) return "/CAF\u00c9";
  }
  return "";
}

// Splits a CSV line into exactly `n` fields; false when the count differs.
template <std::size_t N>
bool split(std::string_view line, std::array<std::string_view, N>& fields) {
  std::size_t field = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ',') {
      if (field == N) return false;
      fields[field++] = line.substr(start, i - start);
      start = i + 1;
    }
  }
  return field == N;
}

double parse_amount(std::string_view text, const std::string& path, std::size_t line_number) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    fatal(fmt::format("{}:{}: not an amount: {:?}", path, line_number, text));
  }
  return value;
}

// Calls `row(line, line_number)` for every line after the header, having first reserved room
// in `entries` for all of them so that the vector never grows by copying.
template <typename Entry, typename Row>
std::vector<Entry> read_csv(const std::string& path, Row row) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fatal(fmt::format("cannot open {}", path));
  std::size_t lines = 0;
  std::array<char, 1 << 16> chunk;
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i)
      lines += chunk[static_cast<std::size_t>(i)] == '\n';
  }
  in.clear();
  in.seekg(0);
  std::vector<Entry> entries;
  entries.reserve(lines > 0 ? lines - 1 : 0);
  std::string line;
  std::getline(in, line);  // the header
  for (std::size_t number = 2; std::getline(in, line); ++number) {
    if (!line.empty()) entries.push_back(row(line, number));
  }
  return entries;
}

}  // namespace

ReconcileBenchData generate_reconcile_data(std::size_t n, ExpectedSummary* expected) {
  Lcg r;
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static constexpr std::string_view kCheck = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> suppliers;
  for (int s = 0; s < 2000; ++s) {
    std::string g = fmt::format("{:02}", 1 + r.draw(37));
    for (int i = 0; i < 5; ++i) g += kLetters[r.draw(26)];
    for (int i = 0; i < 4; ++i) g += static_cast<char>('0' + r.draw(10));
    g += kLetters[r.draw(26)];
    g += "1Z";
    g += kCheck[r.draw(36)];
    suppliers.push_back(std::move(g));
  }
  std::vector<int> seq(2000, 0);
  ReconcileBenchData data;
  data.purchase_register.reserve(n);
  data.gstr2b.reserve(n + n / 50);
  ExpectedSummary exp;
  while (data.purchase_register.size() < n) {
    const std::uint64_t s = r.draw(2000);
    ++seq[s];
    const std::string& gstin = suppliers[s];
    const std::string invoice = fmt::format("INV/2026-27/{:06}", seq[s]);
    const std::uint64_t mon = 1 + r.draw(12);
    const std::uint64_t day = 1 + r.draw(28);
    const std::string date = fmt::format("2026-{:02}-{:02}", mon, day);
    const auto t = static_cast<std::int64_t>(100000 + r.draw(49900000));
    static constexpr std::array<std::int64_t, 4> kRates = {5, 12, 18, 28};
    const std::int64_t rate = kRates[r.draw(4)];
    const std::int64_t x = (t * rate + 50) / 100;
    const std::uint64_t inter = r.draw(2);
    const std::uint64_t c = r.draw(1000);
    const auto m = static_cast<std::int64_t>(1 + r.draw(2000));
    const std::uint64_t sgn = r.draw(2);
    const std::uint64_t d = r.draw(3);
    const std::uint64_t v = r.draw(1000);
    const std::uint64_t side = r.draw(2);
    const std::uint64_t w = r.draw(12);

    const Heads heads = split_tax(x, inter);
    std::int64_t g_t = t;
    Heads g_heads = heads;
    if (c >= 900 && c < 930) {
      const std::int64_t delta = sgn != 0 ? -m : m;
      if (d == 0) {
        g_t = t + delta;
      } else if (d == 1) {
        (inter == 0 ? g_heads.igst : g_heads.cgst) += delta;
      } else {
        g_t = t + delta;
        g_heads = split_tax((g_t * rate + 50) / 100, inter);
      }
    }

    const std::string base_invoice = invoice + other_suffix(v, w);
    std::pair<std::string, std::string> books_key{gstin, base_invoice};
    std::pair<std::string, std::string> gstr2b_key = books_key;
    if (v < 55) (side == 0 ? books_key : gstr2b_key) = vary(gstin, invoice, v, w);

    if (c < 900) {
      ++exp.exact_match;
      exp.claimable_paise += x;
    } else if (c < 930) {
      ++exp.value_mismatch;
      exp.at_risk_paise += x;
    } else if (c < 970) {
      ++exp.missing_in_gstr2b;
      exp.at_risk_paise += x;
    } else {
      ++exp.missing_in_purchase_books;
    }
    if (c < 970) {
      data.purchase_register.push_back(reconciler::PurchaseRegisterEntry{
          books_key.first, books_key.second, date,
          fmt::format("V-PO-{:07}", data.purchase_register.size() + 1), rupees(t),
          rupees(heads.igst), rupees(heads.cgst), rupees(heads.sgst)});
    }
    if (c < 930 || c >= 970) {
      if (c < 5) {  // a superseded line first: same key, taxable value one rupee higher
        data.gstr2b.push_back(reconciler::Gstr2bEntry{gstin, base_invoice, date, rupees(t + 100),
                                                      rupees(heads.igst), rupees(heads.cgst),
                                                      rupees(heads.sgst), true});
      }
      data.gstr2b.push_back(reconciler::Gstr2bEntry{
          gstr2b_key.first, gstr2b_key.second, date, rupees(g_t), rupees(g_heads.igst),
          rupees(g_heads.cgst), rupees(g_heads.sgst), true});
    }
  }
  if (expected != nullptr) *expected = exp;
  return data;
}

std::vector<reconciler::PurchaseRegisterEntry> load_purchase_register_csv(const std::string& path) {
  return read_csv<reconciler::PurchaseRegisterEntry>(
      path, [&path](std::string_view line, std::size_t number) {
        std::array<std::string_view, 8> f;
        if (!split(line, f)) fatal(fmt::format("{}:{}: expected 8 fields", path, number));
        return reconciler::PurchaseRegisterEntry{std::string(f[0]),
                                                 std::string(f[1]),
                                                 std::string(f[2]),
                                                 std::string(f[3]),
                                                 parse_amount(f[4], path, number),
                                                 parse_amount(f[5], path, number),
                                                 parse_amount(f[6], path, number),
                                                 parse_amount(f[7], path, number)};
      });
}

std::vector<reconciler::Gstr2bEntry> load_gstr2b_csv(const std::string& path) {
  return read_csv<reconciler::Gstr2bEntry>(
      path, [&path](std::string_view line, std::size_t number) {
        std::array<std::string_view, 8> f;
        if (!split(line, f)) fatal(fmt::format("{}:{}: expected 8 fields", path, number));
        return reconciler::Gstr2bEntry{std::string(f[0]),
                                       std::string(f[1]),
                                       std::string(f[2]),
                                       parse_amount(f[3], path, number),
                                       parse_amount(f[4], path, number),
                                       parse_amount(f[5], path, number),
                                       parse_amount(f[6], path, number),
                                       f[7] == "true"};
      });
}

}  // namespace taxmirlon::bench
