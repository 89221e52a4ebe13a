// Where reports go: standard output, or a file that appears only complete
// (formats/files.h), opened before any input is read so that a path that cannot be written
// fails at once.
#ifndef TAXMIRLON_MAIN_OUTPUT_H_
#define TAXMIRLON_MAIN_OUTPUT_H_

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "formats/files.h"
#include "formats/workbook_writer.h"
#include "main/commands.h"

namespace taxmirlon {

// Where a report goes: standard output, or a file. The file is opened (see formats/files.h)
// when the destination is opened, before any input is read, so that a path that cannot be
// written fails at once instead of after a long read.
class ReportDestination {
 public:
  // Nothing, after "Error: FILE: reason" on `session.err`, when the file cannot be created.
  static std::optional<ReportDestination> open(Session& session, const std::string& output);

  std::ostream& stream();
  // Puts the file in its place; 0, or 1 after "Error: FILE: reason". Without `finish` the
  // temporary file is removed and FILE left as it was.
  int finish(Session& session);

  // `finish` for several destinations of one run, each a file or standard output: every file is
  // put in its place only when all are complete and standard output has taken its report, so
  // that on a failure none changes. 0, or 1 after "Error: FILE: reason" (for standard output
  // the process reports its error itself).
  static int finish_together(Session& session, std::span<ReportDestination* const> destinations);

  // Makes the workbook `fill` writes as this destination's content, to be put in its place by
  // `finish` (or `finish_together`) as any report is. The library writes into the temporary
  // file itself; for a device (a pipe, /dev/stdout) it writes a nameless scratch file, copied
  // to the device once the workbook is whole. 0, or 1 after "Error: FILE: reason", when
  // `finish` must not be called. REQUIRES: a file, not standard output.
  int write_workbook(Session& session, const formats::WorkbookProperties& properties,
                     const std::function<void(formats::WorkbookWriter&)>& fill);

 private:
  ReportDestination(std::ostream& out, std::string path, std::optional<formats::OutputFile> file)
      : out_(&out), path_(std::move(path)), file_(std::move(file)) {}

  std::ostream* out_;
  std::string path_;
  std::optional<formats::OutputFile> file_;
};

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_OUTPUT_H_
