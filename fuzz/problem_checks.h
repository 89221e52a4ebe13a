// The invariant of the problems a file reader reports, shared by the readers' fuzz targets.
//
// Whatever the file, the problems kept are at most the limit and their count at least what is
// kept, and every one names the file and has a message that can go to a terminal as it is:
// well-formed UTF-8 without control characters, so that no text of the file can start a line
// of its own in the report or move the cursor (the readers show such texts escaped).
#ifndef TAXMIRLON_FUZZ_PROBLEM_CHECKS_H_
#define TAXMIRLON_FUZZ_PROBLEM_CHECKS_H_

#include <string_view>

#include "formats/files.h"
#include "formats/problems.h"
#include "fuzz/invariant.h"

namespace taxmirlon::fuzzing {

inline void check_problems(const formats::Problems& problems, std::string_view file) {
  KT_INVARIANT(problems.kept().size() <= formats::Problems::kKept);
  KT_INVARIANT(problems.count() >= problems.kept().size());
  for (const formats::Problem& problem : problems.kept()) {
    KT_INVARIANT(problem.file == file);
    KT_INVARIANT(!problem.message.empty() && formats::is_valid_utf8(problem.message));
    for (const char c : problem.message) {
      KT_INVARIANT(static_cast<unsigned char>(c) >= 0x20 && c != '\x7F');
    }
  }
}

}  // namespace taxmirlon::fuzzing

#endif  // TAXMIRLON_FUZZ_PROBLEM_CHECKS_H_
