// The CSV report written as batches come: whatever the batch sizes and however slow the
// file, the rows come out in order, each once, as the whole list in one batch gives them.
#include "main/reconcile_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace taxmirlon {
namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using reconciler::ReconciliationResult;
using reconciler::ResultBatch;

// A file that takes a while over each write, so that batches queue up behind it.
class SlowBuffer : public std::stringbuf {
 protected:
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return std::stringbuf::xsputn(data, count);
  }
};

std::vector<ReconciliationResult> some_results(std::size_t count) {
  std::vector<ReconciliationResult> results;
  for (std::size_t i = 0; i < count; ++i) {
    ReconciliationResult result;
    result.supplier_gstin = "27AAAAA" + std::to_string(1000 + i) + "A1Z5";
    result.invoice_number = "INV/2026-27/" + std::to_string(i);
    switch (i % 4) {
      case 0:
        result.match_status = reconciler::ExactMatch{};
        break;
      case 1:
        result.match_status = reconciler::ValueMismatch{static_cast<std::int64_t>(i), -40};
        break;
      case 2:
        result.match_status = reconciler::MissingInGstr2b{};
        break;
      default:
        result.match_status = reconciler::MissingInPurchaseBooks{};
        break;
    }
    result.books_taxable_value = 1000.0 + static_cast<double>(i);
    result.books_tax = 180.0;
    results.push_back(std::move(result));
  }
  return results;
}

// The report of `results` handed over `batch_size` at a time, through `buffer`.
std::string report_in_batches(const std::vector<ReconciliationResult>& results,
                              std::size_t batch_size, std::stringbuf& buffer) {
  std::ostream out(&buffer);
  {
    ReconcileCsvReport report(out, ReconciledLists{});
    ResultBatch batch;
    for (std::size_t first = 0; first < results.size(); first += batch_size) {
      // What the engine does with the vectors it gets back: clear them, then fill them.
      batch.first = first;
      batch.results.clear();
      batch.sources.clear();
      for (std::size_t i = first; i < std::min(results.size(), first + batch_size); ++i) {
        batch.results.push_back(results[i]);
        batch.sources.emplace_back();
      }
      report.add(batch);
    }
  }  // finishes
  return buffer.str();
}

TEST(ReconcileCsvReport, BatchesOfAnySizeGiveTheRowsOfOneBatchInOrder) {
  const std::vector<ReconciliationResult> results = some_results(61);
  std::stringbuf whole_buffer;
  const std::string whole = report_in_batches(results, results.size(), whole_buffer);
  ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), 62);  // the header and each result
  for (const std::size_t batch_size : {1U, 2U, 3U, 7U, 60U}) {
    std::stringbuf fast;
    EXPECT_EQ(report_in_batches(results, batch_size, fast), whole) << batch_size;
    SlowBuffer slow;
    EXPECT_EQ(report_in_batches(results, batch_size, slow), whole) << batch_size << ", slow";
  }
}

TEST(ReconcileCsvReport, WithoutBatchesItIsTheHeaderAlone) {
  std::stringbuf buffer;
  const std::string text = report_in_batches({}, 1, buffer);
  EXPECT_TRUE(text.starts_with("status,document_type,supplier_gstin,")) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

}  // namespace
}  // namespace taxmirlon
