#include "main/supplier_folder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "formats/files.h"
#include "formats/print.h"
#include "formats/workbook_writer.h"
#include "formats/writers.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"

namespace taxmirlon {
namespace {

namespace fs = std::filesystem;
namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;

// The most bytes of a workbook's name before ".xlsx": well inside the 255 of a file name,
// with room for " (N)".
constexpr std::size_t kMostStemBytes = 120;

std::string error_text(int error) { return std::strerror(error); }

// DIR without the slashes that may end it, and the folder it is in.
std::pair<fs::path, fs::path> split_dir(const std::string& dir) {
  std::string name = dir;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const fs::path path(name);
  fs::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  return {path, parent};
}

// A name "PREFIX.NAME.SUFFIX-XXXXXX" beside `path`, made as an empty folder; empty on failure,
// with errno.
std::string make_folder_beside(const fs::path& path, const fs::path& parent,
                               std::string_view suffix) {
  // Appended piece by piece: GCC 12 takes "." + a string for an overlapping copy (bug 105329).
  std::string base(".");
  base += path.filename().string();
  base += '.';
  base += suffix;
  base += "-XXXXXX";
  std::string name = (parent / base).string();
  if (::mkdtemp(name.data()) == nullptr) return {};
  return name;
}

// One supplier's line of the index.
struct IndexRow {
  std::string file;
  const reconciler::SupplierReconciliation* supplier = nullptr;
  std::uint64_t documents = 0;      // to follow up
  std::uint64_t not_available = 0;  // of them, those whose ITC is not available
};

// The index of the workbooks, written through a buffer that remembers a failed write; 0 or
// the errno.
int write_index(const std::string& path, const std::vector<IndexRow>& rows) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = 0;
  {
    formats::FdOutputBuffer buffer(fd, std::size_t{1} << 16);
    std::ostream out(&buffer);
    formats::CsvWriter csv(out);
    for (const std::string_view name :
         {"supplier_gstin", "supplier_name", "file", "documents_to_follow_up",
          "missing_in_gstr2b_count", "value_mismatch_count", "itc_not_available_count",
          "at_risk_itc", "itc_not_available"}) {
      csv.field(name);
    }
    csv.end_row();
    for (const IndexRow& row : rows) {
      const reconciler::SupplierReconciliation& s = *row.supplier;
      csv.text(s.supplier_gstin).text(s.supplier_name).text(row.file);
      csv.number(row.documents)
          .number(s.missing_in_gstr2b_count)
          .number(s.value_mismatch_count)
          .number(row.not_available)
          .money(s.at_risk_itc)
          .money(s.itc_not_available);
      csv.end_row();
    }
    out.flush();
    if (buffer.pubsync() != 0 || buffer.error() != 0) error = buffer.error();
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

std::string supplier_file_stem(std::string_view gstin, std::string_view trade_name) {
  std::string name(gstin);
  if (!trade_name.empty()) {
    name += ' ';
    name += trade_name;
  }
  std::string safe;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    safe += (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) ? '_' : c;
  }
  const std::size_t start = safe.find_first_not_of(". ");
  safe = start == std::string::npos ? std::string() : safe.substr(start);
  if (safe.size() > kMostStemBytes) {
    std::size_t cut = kMostStemBytes;
    // Back to the start of a character: a UTF-8 continuation byte is 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
  }
  while (!safe.empty() && safe.back() == ' ') safe.pop_back();
  return safe.empty() ? std::string("supplier") : safe;
}

std::optional<SupplierFolder> SupplierFolder::open(Session& session, const std::string& dir,
                                                   bool replace) {
  const auto [path, parent] = split_dir(dir);
  struct stat there {};
  if (::lstat(path.c_str(), &there) == 0) {
    if (!replace) {
      formats::print(session.err, "Error: {}: is there already (give --replace to replace it)\n",
                     dir);
      return std::nullopt;
    }
    if (!S_ISDIR(there.st_mode)) {
      formats::print(session.err, "Error: {}: not a folder (--replace replaces only a folder)\n",
                     dir);
      return std::nullopt;
    }
  } else if (errno != ENOENT) {
    formats::print(session.err, "Error: {}: {}\n", dir, error_text(errno));
    return std::nullopt;
  }
  std::string temporary = make_folder_beside(path, parent, "tmp");
  if (temporary.empty()) {
    formats::print(session.err, "Error: {}: {}\n", dir, error_text(errno));
    return std::nullopt;
  }
  // mkdtemp makes the folder private; give it the mode a new folder would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(temporary.c_str(), 0777 & ~mask);
  return SupplierFolder(dir, std::move(temporary), replace);
}

SupplierFolder::SupplierFolder(SupplierFolder&& other) noexcept
    : dir_(std::move(other.dir_)),
      temporary_(std::exchange(other.temporary_, {})),
      replace_(other.replace_) {}

SupplierFolder::~SupplierFolder() {
  if (temporary_.empty()) return;
  std::error_code ignored;
  fs::remove_all(temporary_, ignored);
}

int SupplierFolder::write(Session& session, const ReconcileRun& run,
                          const reconciler::ReconciliationSummary& summary,
                          const ReconciledLists& lists) {
  // The results of each supplier, by the GSTIN as the engine groups it.
  std::map<std::string, std::vector<std::size_t>> follow_ups;
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    if (!needs_follow_up(summary.results[i])) continue;
    follow_ups[reconciler::normalize_key_part(summary.results[i].supplier_gstin)].push_back(i);
  }
  const auto suppliers = reconciler::summarise_by_supplier(summary, lists.gstr2b);
  std::set<std::string> taken;
  std::vector<IndexRow> index;
  for (const reconciler::SupplierReconciliation& supplier : suppliers) {
    const auto found = follow_ups.find(reconciler::normalize_key_part(supplier.supplier_gstin));
    if (found == follow_ups.end()) continue;
    const std::vector<std::size_t>& results = found->second;
    const std::string stem = supplier_file_stem(supplier.supplier_gstin, supplier.supplier_name);
    std::string file = stem + ".xlsx";
    for (int n = 2; taken.contains(file); ++n) file = fmt::format("{} ({}).xlsx", stem, n);
    taken.insert(file);
    const std::string path = (fs::path(temporary_) / file).string();
    formats::WorkbookWriter workbook(
        path, {"Supplier follow-up: " + supplier.supplier_gstin, run.recipient_gstin, run.period});
    write_supplier_workbook(workbook, run, summary, lists, supplier, results);
    if (auto failure = workbook.close()) {
      formats::print(session.err, "Error: {}: {}\n", (fs::path(dir_) / file).string(), *failure);
      return 1;
    }
    IndexRow row{file, &supplier, results.size(), 0};
    for (const std::size_t i : results)
      row.not_available += summary.results[i].itc_available ? 0U : 1U;
    index.push_back(std::move(row));
  }
  const std::string index_path = (fs::path(temporary_) / "index.csv").string();
  if (const int error = write_index(index_path, index); error != 0) {
    formats::print(session.err, "Error: {}: {}\n", (fs::path(dir_) / "index.csv").string(),
                   error_text(error));
    return 1;
  }
  return 0;
}

int SupplierFolder::commit(Session& session) {
  const auto [path, parent] = split_dir(dir_);
  const auto fail = [&](int error) {
    formats::print(session.err, "Error: {}: {}\n", dir_, error_text(error));
    return 1;
  };
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    temporary_.clear();
    return 0;
  }
  if (errno != EEXIST || !replace_) return fail(errno);
  // The two folders change places in one step where the file system can; the temporary name
  // then holds the old folder, which the destructor removes.
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    return 0;
  }
  // Else the old one aside (over an empty folder made for it), the new one in, the old one out.
  const std::string aside = make_folder_beside(path, parent, "old");
  if (aside.empty()) return fail(errno);
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    const int error = errno;
    ::rmdir(aside.c_str());
    return fail(error);
  }
  if (::rename(temporary_.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::rename(aside.c_str(), path.c_str());  // the old folder back
    return fail(error);
  }
  temporary_ = aside;  // removed by the destructor
  return 0;
}

}  // namespace taxmirlon
