#include "main/output.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "formats/print.h"
#include "pos_invoicing_engine/fatal.h"

namespace taxmirlon {

std::optional<ReportDestination> ReportDestination::open(Session& session,
                                                         const std::string& output) {
  if (output.empty()) return ReportDestination(session.out, {}, std::nullopt);
  auto created = formats::OutputFile::create(output);
  if (auto* reason = std::get_if<std::string>(&created)) {
    formats::print(session.err, "Error: {}: {}\n", output, *reason);
    return std::nullopt;
  }
  return ReportDestination(session.out, output, std::move(std::get<formats::OutputFile>(created)));
}

std::ostream& ReportDestination::stream() { return file_ ? file_->stream() : *out_; }

int ReportDestination::finish(Session& session) {
  if (!file_) return 0;
  if (auto reason = file_->commit()) {
    formats::print(session.err, "Error: {}: {}\n", path_, *reason);
    return 1;
  }
  return 0;
}

int ReportDestination::finish_together(Session& session,
                                       std::span<ReportDestination* const> destinations) {
  std::vector<formats::OutputFile*> files;
  std::vector<const std::string*> paths;
  for (ReportDestination* destination : destinations) {
    if (destination->file_) {
      files.push_back(&*destination->file_);
      paths.push_back(&destination->path_);
    } else if (!destination->out_->flush()) {
      // Standard output is full or closed: main says so, and no file is put in place.
      return 1;
    }
  }
  if (auto failure = formats::commit_together(files)) {
    formats::print(session.err, "Error: {}: {}\n", *paths[failure->index], failure->reason);
    return 1;
  }
  return 0;
}

namespace {

// A file without a name in the temporary directory, for a workbook on its way to a device;
// its descriptor, or the errno.
int make_scratch_file(int& error) {
  std::error_code ignored;
  std::string name = (std::filesystem::temp_directory_path(ignored) / "kalmorith-taxmirlon-XXXXXX");
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// Copies the file `fd` to `out`; false on a read error, with errno.
bool copy_file(int fd, std::ostream& out) {
  std::array<char, 1 << 16> chunk{};
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    out.write(chunk.data(), got);
    at += got;
  }
}

}  // namespace

int ReportDestination::write_workbook(Session& session,
                                      const formats::WorkbookProperties& properties,
                                      const std::function<void(formats::WorkbookWriter&)>& fill) {
  pos_invoicing_engine::check(file_.has_value(), "a workbook goes to a file");
  std::optional<std::string> path = file_->path_for_library();
  int scratch = -1;
  if (!path) {
    int error = 0;
    scratch = make_scratch_file(error);
    if (scratch < 0) {
      formats::print(session.err, "Error: {}: cannot make a scratch file for the workbook: {}\n",
                     path_, std::strerror(error));
      return 1;
    }
    path = "/proc/self/fd/" + std::to_string(scratch);
  }
  std::optional<std::string> failure;
  {
    formats::WorkbookWriter workbook(*path, properties);
    fill(workbook);
    failure = workbook.close();
  }
  if (!failure && scratch >= 0 && !copy_file(scratch, file_->stream())) {
    failure = std::string(std::strerror(errno));
  }
  if (scratch >= 0) ::close(scratch);
  if (failure) {
    formats::print(session.err, "Error: {}: {}\n", path_, *failure);
    return 1;
  }
  return 0;
}

}  // namespace taxmirlon
