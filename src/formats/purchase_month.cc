// The month loader: a fixed list of jobs, made before any thread starts, and as many workers
// as there are cores (and work), each taking the next job from a shared counter until none is
// left; the caller's thread is one of them, and the others are joined before anything is put
// together. Each job writes only its own slot of the result, so the order of the threads never
// shows: once all are done, the slots are put together in the order of the files, as a serial
// read makes them.
//
// The jobs: the register (read, then its bookings merged), and each download (read, and, when
// it is the only one, its entries indexed on the same thread while another merges the
// register). Several downloads are listed before the register: the job that finishes the last
// of them (a shared count of those left says which) takes the lines of all out of their
// statements and indexes them, while the register, commonly the longest job, may still be
// read on another thread. A single download of at least `smallest_split` bytes, commonly much
// the larger file, is opened before the workers start and cut into parts (Gstr2bSplitRead) of
// about kSplitPart bytes each, but no more than a few per worker: one job reads the first part
// and, at its cut, those still left; the other workers, once their own jobs are done, take
// parts from the end. The cuts never move; a worker that comes late finds fewer parts left.
// The register's job merges its bookings only when no part is left to take, so that the merge
// runs beside the first part's join and index rather than before them.
#include "formats/purchase_month.h"

#include <fmt/format.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <variant>

#include "formats/files.h"
#include "formats/gstr2a_json.h"
#include "formats/portal_workbook.h"
#include "formats/purchase_register.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/huge_pages.h"

namespace taxmirlon::formats {
namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;

// About the size of a part of a download read in parts: large enough that cutting costs
// nothing beside reading it, small enough that the workers finish about together.
constexpr std::size_t kSplitPart = std::size_t{16} << 20;
// The parts per worker at most.
constexpr std::size_t kPartsPerWorker = 8;

struct DownloadSlot {
  std::optional<InputFile> input;
  std::string unreadable;
  Problems problems;
  std::optional<Gstr2bStatement> statement;
  std::optional<reconciler::IndexedGstr2b> indexed;
};

struct RegisterSlot {
  std::string unreadable;
  Problems problems;
  PurchaseRegister rows;  // as read, until merged
  reconciler::MergedRegister bookings;
  bool has_availed_itc = false;
};

bool open(const std::string& path, std::optional<std::uint64_t> max_size, DownloadSlot& slot) {
  auto input = InputFile::read(path, max_size);
  if (auto* reason = std::get_if<std::string>(&input)) {
    slot.unreadable = fmt::format("{}: {}", path, *reason);
    return false;
  }
  slot.input.emplace(std::move(std::get<InputFile>(input)));
  return true;
}

void read_register(const PurchaseMonthFiles& files, RegisterSlot& slot) {
  auto input = InputFile::read(files.purchase_register, files.max_input_size);
  if (auto* reason = std::get_if<std::string>(&input)) {
    slot.unreadable = fmt::format("{}: {}", files.purchase_register, *reason);
    return;
  }
  slot.rows = read_purchase_register(std::get<InputFile>(input).text(), files.purchase_register,
                                     files.register_mapping, slot.problems,
                                     {files.register_sheet, files.max_input_size});
  slot.has_availed_itc = slot.rows.has_availed_itc;
}

// The register's rows of one booking merged, once read without a problem.
void merge_register(RegisterSlot& slot) {
  if (!slot.unreadable.empty() || !slot.problems.empty()) return;
  slot.bookings = reconciler::merge_bookings(std::move(slot.rows.entries), slot.rows.has_vouchers);
  slot.rows = {};
}

// Once every download of several is read and none has a problem: their lines, in the order of
// the files, taken out of their statements, and indexed.
void join_lines(std::vector<DownloadSlot>& downloads, const PurchaseMonthOptions& options,
                std::vector<reconciler::Gstr2bEntry>& lines,
                std::optional<reconciler::IndexedGstr2b>& indexed) {
  std::size_t count = 0;
  for (const DownloadSlot& slot : downloads) {
    if (!slot.statement || !slot.problems.empty()) return;
    count += slot.statement->entries.size();
  }
  reconciler::detail::reserve_in_huge_pages(lines, count);
  for (DownloadSlot& slot : downloads) {
    std::vector<reconciler::Gstr2bEntry>& entries = slot.statement->entries;
    std::move(entries.begin(), entries.end(), std::back_inserter(lines));
    entries = {};
  }
  indexed.emplace(lines, options.financial_year_in_key);
}

// Runs `jobs` on `workers` threads, the caller's among them; returns when all are done.
void run(const std::vector<std::function<void()>>& jobs, std::size_t workers) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1)) jobs[i]();
  };
  std::vector<std::jthread> threads;
  for (std::size_t w = 1; w < std::min(workers, jobs.size()); ++w) threads.emplace_back(work);
  work();
}

}  // namespace

std::size_t available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
  return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

PurchaseMonth load_purchase_month(const PurchaseMonthFiles& files,
                                  const PurchaseMonthOptions& options) {
  const std::size_t workers = options.workers != 0 ? options.workers : available_cores();
  const std::size_t gstr2b_count = files.gstr2b.size();
  std::vector<DownloadSlot> downloads(gstr2b_count + files.gstr2a.size());
  const auto path_of = [&](std::size_t i) -> const std::string& {
    return i < gstr2b_count ? files.gstr2b[i] : files.gstr2a[i - gstr2b_count];
  };
  RegisterSlot books;
  std::vector<std::function<void()>> jobs;
  WorkbookLimits limits;
  if (files.max_input_size) limits.max_uncompressed = *files.max_input_size;

  // Indexes the one statement on the thread that read it, beside the register's merge.
  const auto index_single = [&](DownloadSlot& slot) {
    if (downloads.size() == 1 && slot.statement && slot.problems.empty()) {
      slot.indexed.emplace(slot.statement->entries, options.financial_year_in_key);
    }
  };
  // Several downloads: the last to be read puts the lines of all together (join_lines).
  std::atomic<std::size_t> downloads_left{downloads.size()};
  std::vector<reconciler::Gstr2bEntry> joined_lines;
  std::optional<reconciler::IndexedGstr2b> joined_index;
  std::optional<Gstr2bSplitRead> split;
  if (downloads.size() == 1 && gstr2b_count == 1 && workers > 1 &&
      open(files.gstr2b.front(), files.max_input_size, downloads.front()) &&
      workbook_kind(downloads.front().input->text()) == WorkbookKind::None &&
      downloads.front().input->text().size() >= options.smallest_split) {
    const std::size_t size = downloads.front().input->text().size();
    const std::size_t parts =
        std::clamp<std::size_t>(size / kSplitPart, 2, kPartsPerWorker * workers);
    split.emplace(*downloads.front().input, parts, options.smallest_split);
    jobs.emplace_back([&] {
      DownloadSlot& slot = downloads.front();
      slot.statement = split->read(slot.problems);
      index_single(slot);
    });
    // The register's merge waits until no part is left to take: it then runs beside the
    // first part's join and index.
    jobs.emplace_back([&] {
      read_register(files, books);
      while (split->help()) {
      }
      merge_register(books);
    });
    for (std::size_t w = 2; w < std::min(workers, split->tail_parts() + 1); ++w) {
      jobs.emplace_back([&] {
        while (split->help()) {
        }
      });
    }
  } else {
    const auto register_job = [&] {
      read_register(files, books);
      merge_register(books);
    };
    if (downloads.size() <= 1) jobs.emplace_back(register_job);
    for (std::size_t i = 0; i < downloads.size(); ++i) {
      jobs.emplace_back([&, i] {
        DownloadSlot& slot = downloads[i];
        const bool opened =
            slot.input || (slot.unreadable.empty() && open(path_of(i), files.max_input_size, slot));
        if (opened) {
          if (i >= gstr2b_count) {
            slot.statement = read_gstr2a(*slot.input, slot.problems);
          } else if (workbook_kind(slot.input->text()) != WorkbookKind::None) {
            slot.statement = read_portal_workbook(slot.input->text(), files.gstr2b[i],
                                                  kGstr2bDownload, limits, slot.problems);
          } else {
            // The reader gives back the pages it has read, so a large download never sits
            // whole in memory beside the entries made of it.
            slot.statement = read_gstr2b(*slot.input, slot.problems);
          }
          slot.input.reset();  // the statement owns its texts
          index_single(slot);
        }
        if (downloads.size() > 1 && downloads_left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
          join_lines(downloads, options, joined_lines, joined_index);
        }
      });
    }
    if (downloads.size() > 1) jobs.emplace_back(register_job);
  }
  run(jobs, workers);
  split.reset();

  PurchaseMonth month;
  for (DownloadSlot& slot : downloads) {
    if (!slot.unreadable.empty()) month.unreadable.push_back(std::move(slot.unreadable));
    month.problems.append(std::move(slot.problems));
    if (slot.statement) month.statements.push_back(std::move(*slot.statement));
  }
  if (!books.unreadable.empty()) month.unreadable.push_back(std::move(books.unreadable));
  if (!month.unreadable.empty()) return month;
  check_same_return(month.statements, month.problems);
  month.problems.append(std::move(books.problems));
  if (!month.problems.empty()) return month;

  for (const Gstr2bStatement& statement : month.statements) {
    month.warnings.insert(month.warnings.end(), statement.warnings.begin(),
                          statement.warnings.end());
  }
  for (std::string& warning : check_declared_totals(month.statements)) {
    month.warnings.push_back(std::move(warning));
  }
  if (month.statements.size() == 1) {
    // Moving the entries keeps them where they are, and the index valid.
    month.lines = std::move(month.statements.front().entries);
    month.indexed = std::move(downloads.front().indexed);
  } else {
    month.lines = std::move(joined_lines);
    month.indexed = std::move(joined_index);
  }
  if (!month.indexed) month.indexed.emplace(month.lines, options.financial_year_in_key);
  for (Gstr2bStatement& statement : month.statements) {
    std::move(statement.rejected.begin(), statement.rejected.end(),
              std::back_inserter(month.rejected));
    std::move(statement.reversals.begin(), statement.reversals.end(),
              std::back_inserter(month.reversals));
    statement.rejected = {};
    statement.reversals = {};
  }
  month.bookings = std::move(books.bookings);
  month.register_has_availed_itc = books.has_availed_itc;
  return month;
}

}  // namespace taxmirlon::formats
