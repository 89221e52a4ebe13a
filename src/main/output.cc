#include "main/output.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <utility>
#include <vector>

namespace taxmirlon {

std::optional<ReportDestination> ReportDestination::open(Session& session,
                                                         const std::string& output) {
  if (output.empty()) return ReportDestination(session.out, {}, std::nullopt);
  auto created = formats::OutputFile::create(output);
  if (auto* reason = std::get_if<std::string>(&created)) {
    fmt::print(session.err, "Error: {}: {}\n", output, *reason);
    return std::nullopt;
  }
  return ReportDestination(session.out, output, std::move(std::get<formats::OutputFile>(created)));
}

std::ostream& ReportDestination::stream() { return file_ ? file_->stream() : *out_; }

int ReportDestination::finish(Session& session) {
  if (!file_) return 0;
  if (auto reason = file_->commit()) {
    fmt::print(session.err, "Error: {}: {}\n", path_, *reason);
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
    fmt::print(session.err, "Error: {}: {}\n", *paths[failure->index], failure->reason);
    return 1;
  }
  return 0;
}

}  // namespace taxmirlon
