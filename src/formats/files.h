// Input files read whole, and output files that appear only complete.
//
// An input file is mapped into memory (or read, when it is not a regular file, such as a
// pipe), so that readers can keep views of its text while they parse. Failures carry the
// system's reason ("No such file or directory"); the caller adds the path, as in
// "Error: FILE: reason". An input that is not a regular file is read in chunks up to a size
// limit, since `/dev/zero` or a pipe fed forever would otherwise take all memory; a regular
// file has the limit only when the user sets one, as its size is known before it is mapped.
//
// An output file appears only complete, and writing it never destroys what its path names:
// `OutputFile::create` resolves the path through symbolic links and decides how the file is
// written (see `OutputFile`); the target of a link is written, and the link stays. Several
// outputs of one run are committed together by `commit_together`: none changes unless every
// one is complete.
#ifndef TAXMIRLON_FORMATS_FILES_H_
#define TAXMIRLON_FORMATS_FILES_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <streambuf>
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
  // The content. kTextPadding NUL bytes follow it (not part of it), for parsers that read up
  // to a NUL; an empty text may have no storage at all.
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
  std::string owned_;  // the text and its padding
};

// How many NUL bytes follow the text of an InputFile or a PaddedText. One would do for a parser
// that stops at the first, but RapidJSON's UTF-8 check takes the up to three bytes a leading byte
// announces before it looks at any of them, so a file that ends inside such a sequence has it
// read three bytes past its end.
inline constexpr std::size_t kTextPadding = 4;

// A copy of a caller's text followed by kTextPadding NUL bytes, as the text of an InputFile is.
class PaddedText {
 public:
  explicit PaddedText(std::string_view text = {}) : storage_(text), size_(text.size()) {
    storage_.append(kTextPadding, '\0');
  }
  std::string_view text() const { return {storage_.data(), size_}; }

 private:
  std::string storage_;
  std::size_t size_;
};

// Whether `text` is well-formed UTF-8 (no surrogates, nothing past U+10FFFF, no overlong
// forms: the rules RapidJSON checks strings by). For a text that is there as a whole, such
// as an argument or one string of a file; check_utf8 says where a file goes wrong.
bool is_valid_utf8(std::string_view text);

// Reports each ill-formed UTF-8 sequence of `text` as "column N: ill-formed UTF-8 ..." on its
// line. Returns true when there was none.
bool check_utf8(std::string_view text, std::string_view file, Problems& problems);

// The 1-based line of the byte at `offset` of `text`.
std::uint64_t line_of(std::string_view text, std::size_t offset);

// Reports a JSON syntax error at byte `offset` of `text` as "column N: not valid JSON: MESSAGE"
// on its line, as the JSON readers say it.
void report_json_syntax_error(std::string_view text, std::size_t offset, std::string_view message,
                              std::string_view file, Problems& problems);

// A stream buffer over a file descriptor that remembers the first write error, so that
// output which could not be written (a full disk, a closed descriptor) is reported instead of
// being lost silently. Output files write through it, and so does standard output.
//
// A descriptor that is not ready is no error: when a non-blocking descriptor refuses more
// output (EAGAIN), the buffer waits until it can take more and goes on, and an interrupted
// write or wait is retried. Only a write or wait that fails otherwise is an error.
class FdOutputBuffer : public std::streambuf {
 public:
  // Gathers up to `buffer_size` bytes (at least one) before it writes to `fd`, which it
  // never closes.
  FdOutputBuffer(int fd, std::size_t buffer_size);
  FdOutputBuffer(const FdOutputBuffer&) = delete;
  FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

  // The errno of the first failed write, or 0.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  bool write_all(const char* data, std::size_t size);
  bool flush_buffer();

  int fd_;
  int error_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_size_;
};

// Which output of `commit_together` failed, and why.
struct CommitFailure {
  std::size_t index = 0;  // into the outputs given
  std::string reason;
};

class OutputFile;
std::optional<CommitFailure> commit_together(std::span<OutputFile* const> outputs);

// An output file, in one of three ways, by what its path names once links are resolved:
// - nothing, or a regular file of one link: the report is written to a temporary file
//   `.NAME.tmp-XXXXXX` beside the target and renamed over it on commit, so that a reader sees
//   the old content or the new, never a part. The new file takes the old one's mode and, where
//   the caller may give it (as its owner, or as root), its owner and group. A file the caller
//   could not open for writing (mode 0444 for another than root) is refused, as `>` refuses it.
// - a regular file of several hard links, or one its name does not lead to (the target of
//   /proc/self/fd/N of a deleted file): a rename would cut the other names off, so the report
//   is written to the temporary file first and copied into the file itself on commit, where
//   the links survive. The space is reserved before the first byte is copied, so a full disk
//   leaves the file as it was; a reader during the copy may see a mix.
// - a character device, a FIFO, a socket or a block device (/dev/null, /dev/stdout, >(cmd)):
//   written to directly, as `>` writes to it, with no temporary file; a failure may leave a part
//   there, and only such an output can.
// A directory is refused ("Is a directory"). Without `commit` the temporary file is removed and
// the file left as it was; so it is when the process is ended by SIGINT or SIGTERM (see
// temporary_files.h).
class OutputFile {
 public:
  // Opens the output at `path`: creates the temporary file, or opens the device; the reason on
  // failure.
  static std::variant<OutputFile, std::string> create(const std::string& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // removes the temporary file unless committed

  std::ostream& stream();

  // A name under which a library that opens its output by name (the workbook writer) can
  // write the file in place of `stream()`: the open temporary file, through /proc/self/fd.
  // Nothing for a device, where such a library may need to seek and cannot; the caller
  // writes the file elsewhere and copies it to `stream()`. REQUIRES: nothing written to
  // `stream()`, and the file closed by the library before `commit`.
  std::optional<std::string> path_for_library() const;

  // Writes out what the stream holds and puts the file in its place. Returns the reason on
  // failure, when the temporary file is removed and `path` left as it was.
  std::optional<std::string> commit();

 private:
  friend std::optional<CommitFailure> commit_together(std::span<OutputFile* const> outputs);
  struct State;
  explicit OutputFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Commits every output of `outputs` or none: each is written out in full first, and only then
// are they put in their places, renamed ones first; when one cannot be, those already renamed
// are put back. So on failure every file is left as it was, but for what a device was given,
// a file of several links copied into before a later output failed, and a file renamed over on
// a file system that cannot exchange two files (ext4, xfs, btrfs and tmpfs can), none of which
// can be taken back.
std::optional<CommitFailure> commit_together(std::span<OutputFile* const> outputs);

// Which file a path names, to tell two paths of one file apart from two files: the device and
// inode of a regular file, or of the directory where a missing file would be made, with its
// name.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string missing_name;  // empty for a file that is there
  bool operator==(const FileIdentity&) const = default;
};

// The file that an output to `path` would replace or make, through symbolic links; nothing
// when `path` names something that is not a regular file, or cannot be looked at (writing it
// will say why).
std::optional<FileIdentity> output_identity(const std::string& path);

// The regular file an input at `path` names, through symbolic links; nothing otherwise.
std::optional<FileIdentity> input_identity(const std::string& path);

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_FILES_H_
