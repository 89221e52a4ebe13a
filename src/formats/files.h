// Input files read whole, and output files that appear only complete.
//
// An input file is mapped into memory (or read, when it is not a regular file, such as a
// pipe), so that readers can keep views of its text while they parse. Failures carry the
// system's reason ("No such file or directory"); the caller adds the path, as in
// "Error: FILE: reason". An input that is not a regular file is read in chunks up to a size
// limit, since `/dev/zero` or a pipe fed forever would otherwise take all memory; a regular
// file has the limit only when the user sets one, as its size is known before it is mapped.
//
// An output file is written to a temporary file beside it and renamed over it by `commit`,
// so that a reader of FILE sees the old content or the new, never a partial write; if the
// program fails or `commit` is never called, the temporary file is removed and FILE is
// untouched.
#ifndef TAXMIRLON_FORMATS_FILES_H_
#define TAXMIRLON_FORMATS_FILES_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "formats/problems.h"

namespace taxmirlon::formats {

class InputFile {
 public:
  // What an input that is not a regular file may hold when no limit is given: 1 GiB.
  static constexpr std::uint64_t kDefaultMaxSize = std::uint64_t{1} << 30;

  // The content of `path`, or the reason it could not be read: "more than N bytes" for an
  // input past `max_size`, which applies to every input; absent, a regular file may be of
  // any size and anything else at most `kDefaultMaxSize`.
  static std::variant<InputFile, std::string> read(
      const std::string& path, std::optional<std::uint64_t> max_size = std::nullopt);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  const std::string& path() const { return path_; }
  std::string_view text() const { return text_; }

  // Lets the system take back the memory of the pages of a mapped file that lie wholly
  // before byte `offset` of the text, so that a reader going from front to back holds a
  // window of a large file in memory rather than all of it. The text does not change: a
  // later read of that part brings the pages back from the file. Does nothing for a text
  // that was read rather than mapped.
  void release_before(std::size_t offset) const;

  // The same for the pages that lie wholly inside bytes [begin, end) of the text, for a reader
  // that starts in the middle of it.
  void release_range(std::size_t begin, std::size_t end) const;

 private:
  InputFile() = default;

  std::string path_;
  std::string_view text_;
  void* mapping_ = nullptr;  // the mapped pages, or null when `owned_` holds the text
  std::size_t mapped_size_ = 0;
  std::string owned_;
};

// Reports each ill-formed UTF-8 sequence of `text` as "column N: ill-formed UTF-8 ..." on its
// line. Returns true when there was none.
bool check_utf8(std::string_view text, std::string_view file, Problems& problems);

// The 1-based line of the byte at `offset` of `text`.
std::uint64_t line_of(std::string_view text, std::size_t offset);

// Asks the kernel to back the whole 2 MiB pages inside [begin, begin + bytes) with huge
// pages. The records read from a large file take hundreds of megabytes, written once each;
// in pages of 2 MiB rather than 4 KiB they cost a five-hundredth of the page faults, which
// on a virtual machine are most of the time it takes to fill them. Only advice: the kernel
// may decline, and memory of any kind may be advised.
void advise_huge_pages(const void* begin, std::size_t bytes);

class OutputFile {
 public:
  // Creates the temporary file beside `path`; the reason on failure.
  static std::variant<OutputFile, std::string> create(const std::string& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // removes the temporary file unless committed

  std::ostream& stream();

  // Writes out what the stream holds and renames the temporary file over `path`. Returns the
  // reason on failure, when the temporary file is removed and `path` left as it was.
  std::optional<std::string> commit();

 private:
  struct State;
  explicit OutputFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_FILES_H_
