#include "formats/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <limits.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <streambuf>
#include <utility>
#include <vector>

#include "formats/temporary_files.h"

namespace taxmirlon::formats {
namespace {

std::string reason(int error) { return std::strerror(error); }

// Closes the descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Waits until `fd` can take more output. A non-blocking descriptor whose reader lags says
// EAGAIN rather than wait; that is no error, only a reason to wait here. False, with errno
// set, when the wait itself fails.
bool wait_until_writable(int fd) {
  pollfd target{fd, POLLOUT, 0};
  while (::poll(&target, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  // Readiness or an error condition: either way the next write tells which.
  return true;
}

}  // namespace

std::variant<InputFile, std::string> InputFile::read(const std::string& path,
                                                     std::optional<std::uint64_t> max_size) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return reason(errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return reason(errno);
  if (S_ISDIR(info.st_mode)) return reason(EISDIR);

  const bool regular = S_ISREG(info.st_mode);
  const std::uint64_t limit =
      max_size.value_or(regular ? std::numeric_limits<std::uint64_t>::max() : kDefaultMaxSize);
  const auto too_big = [limit] { return fmt::format("more than {} bytes", limit); };
  InputFile input;
  input.path_ = path;
  if (regular) {
    if (static_cast<std::uint64_t>(info.st_size) > limit) return too_big();
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size == 0) return input;
    // The text is followed by NUL bytes (kTextPadding), which parsers that read up to one
    // need: the file's pages are mapped into room with a page of zeros after them. That page
    // stays there even if the file grows while it is read.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t room_size = (size + page - 1) / page * page + page;
    void* room = ::mmap(nullptr, room_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* mapping = room == MAP_FAILED
                        ? MAP_FAILED
                        : ::mmap(room, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, file.fd, 0);
    if (mapping == MAP_FAILED && room != MAP_FAILED) ::munmap(room, room_size);
    if (mapping != MAP_FAILED) {
      // Every byte is read, front to back, and soon. Pages the page cache has lost would each
      // stop a reader for a disk read of its own: ask for all of them now, in large requests.
      // The kernel reads ahead at most a window per call, hence the steps.
      constexpr std::size_t kStep = std::size_t{1} << 20;
      for (std::size_t at = 0; at < size; at += kStep) {
        ::madvise(static_cast<char*>(mapping) + at, std::min(kStep, size - at), MADV_WILLNEED);
      }
      input.mapping_ = mapping;
      input.mapped_size_ = room_size;
      input.text_ = std::string_view(static_cast<const char*>(mapping), size);
      return input;
    }
  }
  // A pipe, a device, or a file that cannot be mapped: read it, a chunk at a time, and no
  // more than one byte past the limit, which is enough to know that the input goes past it.
  std::array<char, 1 << 16> chunk{};
  std::uint64_t total = 0;
  for (;;) {
    const std::uint64_t room = limit - total + (limit < std::numeric_limits<std::uint64_t>::max());
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), room));
    const ssize_t got = ::read(file.fd, chunk.data(), wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return reason(errno);
    }
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    if (total > limit) return too_big();
    input.owned_.append(chunk.data(), static_cast<std::size_t>(got));
  }
  input.text_ = input.owned_;
  input.owned_.append(kTextPadding, '\0');
  return input;
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)),
      owned_(std::move(other.owned_)) {
  text_ = mapping_ != nullptr ? other.text_ : std::string_view(owned_.data(), other.text_.size());
  other.text_ = {};
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (mapping_ != nullptr) ::munmap(mapping_, mapped_size_);
    path_ = std::move(other.path_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_size_ = std::exchange(other.mapped_size_, 0);
    owned_ = std::move(other.owned_);
    text_ = mapping_ != nullptr ? other.text_ : std::string_view(owned_.data(), other.text_.size());
    other.text_ = {};
  }
  return *this;
}

void InputFile::release_before(std::size_t offset) const { release_range(0, offset); }

void InputFile::release_range(std::size_t begin, std::size_t end) const {
  if (mapping_ == nullptr) return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  end = std::min(end, mapped_size_) / page * page;
  begin = std::min((begin + page - 1) / page * page, end);
  // The mapping is private and never written, so its pages are the file's own and dropping
  // them loses nothing.
  if (end > begin) ::madvise(static_cast<char*>(mapping_) + begin, end - begin, MADV_DONTNEED);
}

InputFile::~InputFile() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_size_);
}

std::uint64_t line_of(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<std::uint64_t>(std::count(
                 text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

void report_json_syntax_error(std::string_view text, std::size_t offset, std::string_view message,
                              std::string_view file, Problems& problems) {
  offset = std::min(offset, text.size());
  const std::size_t newline = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  const std::size_t line_start =
      newline == std::string_view::npos || newline >= offset ? 0 : newline + 1;
  problems.add(file, line_of(text, offset),
               fmt::format("column {}: not valid JSON: {}", offset - line_start + 1, message));
}

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool check_utf8(std::string_view text, std::string_view file, Problems& problems) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  bool valid = true;
  // Lines are counted only up to a sequence that is reported: most files have none.
  std::size_t counted_to = 0;
  std::size_t line_start = 0;
  std::uint64_t line = 1;
  std::size_t i = 0;
  while (i < size) {
    // Most text is ASCII: skip eight such bytes at a time.
    if (i + 8 <= size) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    // U8_NEXT takes 32-bit offsets; look at a window around the sequence.
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(size - start, 4));
    std::int32_t k = 0;
    UChar32 c = 0;
    U8_NEXT(bytes + start, k, window, c);
    i = start + static_cast<std::size_t>(k);
    if (c < 0) {
      valid = false;
      const std::string_view before = text.substr(counted_to, start - counted_to);
      line += static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
      if (const std::size_t newline = before.rfind('\n'); newline != std::string_view::npos) {
        line_start = counted_to + newline + 1;
      }
      counted_to = start;
      std::string shown;
      for (std::size_t b = start; b < i; ++b) shown += fmt::format("\\x{:02X}", bytes[b]);
      problems.add(file, line,
                   fmt::format("column {}: ill-formed UTF-8 '{}' (save the file as UTF-8)",
                               start - line_start + 1, shown));
    }
  }
  return valid;
}

// Output files. `resolve_output` decides once, when an output is opened, how it is written
// (the three ways of files.h), from what the path names with links followed (stat) and what
// the chain of links leads to by name (lstat and readlink, step by step, so that a link to a
// missing file gives the name to make). An output is then written in two steps that
// `commit_together` runs for all outputs of a run: `finish_writing` writes out and closes
// each, and only when all are complete does `place` put each where it goes; `take_back`
// undoes a `place` done by rename, and `settle` removes what is left over.
namespace {

enum class Way {
  kReplace,  // a temporary file renamed over the target
  kCopyIn,   // a temporary file copied into the target, which keeps its links
  kDirect,   // the target itself, a device or a FIFO
};

struct OutputTarget {
  Way way = Way::kReplace;
  std::string name;       // what is opened or replaced: the resolved name, or the path given
  struct stat info {};    // the file that is there
  bool exists = false;    // false: `name` is to be made
  std::string directory;  // kReplace and kCopyIn: where the temporary file goes ("" or "d/")
};

// The directory part of `name` with its slash ("" for a name in the working directory) and
// the rest.
std::pair<std::string, std::string> split_name(const std::string& name) {
  const auto slash = name.find_last_of('/');
  if (slash == std::string::npos) return {"", name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

std::variant<OutputTarget, int> resolve_output(const std::string& path) {
  if (path.empty()) return ENOENT;
  struct stat followed {};
  bool exists = ::stat(path.c_str(), &followed) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists && S_ISDIR(followed.st_mode)) return EISDIR;
  if (exists && !S_ISREG(followed.st_mode))
    return OutputTarget{Way::kDirect, path, followed, true, {}};

  std::string name = path;
  constexpr int kMaxLinks = 40;  // as the kernel allows
  for (int links = 0;; ++links) {
    struct stat own {};
    if (::lstat(name.c_str(), &own) != 0) {
      if (errno != ENOENT) return errno;
      if (exists) break;  // the file is there, but its name leads elsewhere
      OutputTarget target{Way::kReplace, name, {}, false, split_name(name).first};
      if (split_name(name).second.empty()) return EISDIR;
      return target;
    }
    if (!S_ISLNK(own.st_mode)) {
      if (!exists || own.st_dev != followed.st_dev || own.st_ino != followed.st_ino) {
        // Made or changed between the two looks: look at what is there now.
        if (!S_ISREG(own.st_mode) || !exists) return resolve_output(name);
        break;
      }
      const Way way = own.st_nlink > 1 ? Way::kCopyIn : Way::kReplace;
      return OutputTarget{way, name, own, true, split_name(name).first};
    }
    if (links == kMaxLinks) return ELOOP;
    std::array<char, PATH_MAX> text{};
    const ssize_t length = ::readlink(name.c_str(), text.data(), text.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) == text.size()) return ENAMETOOLONG;
    const std::string link(text.data(), static_cast<std::size_t>(length));
    name = link.starts_with('/') ? link : split_name(name).first + link;
  }
  // A regular file that only the path given reaches (/proc/self/fd/N of a deleted file): it is
  // opened by that path, and its temporary copy made where temporary files go.
  return OutputTarget{Way::kCopyIn, path, followed, true,
                      std::filesystem::temp_directory_path().string() + "/"};
}

// Copies the `size` bytes of `from` into `to` from the start and cuts `to` there; 0 or the
// error. The space is asked for first, so that a full disk stops the copy before it begins.
int copy_into(int from, int to, off_t size) {
  if (::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    return errno;
  }
  std::array<char, 1 << 16> chunk{};
  for (off_t at = 0; at < size;) {
    const ssize_t got = ::pread(from, chunk.data(), chunk.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return EIO;  // the temporary file is shorter than it was
    for (ssize_t done = 0; done < got;) {
      const ssize_t put =
          ::pwrite(to, chunk.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += put;
    }
    at += got;
  }
  return ::ftruncate(to, size) == 0 ? 0 : errno;
}

// Reports are written in blocks of 64 KiB, so that a report of millions of lines takes few
// system calls.
constexpr std::size_t kOutputFileBuffer = std::size_t{1} << 16;

}  // namespace

struct OutputFile::State {
  Way way;
  std::string target;     // the file replaced or made, or the device
  std::string temporary;  // kReplace: the temporary file's name; empty otherwise
  int fd = -1;            // the temporary file, or the device
  int file_fd = -1;       // kCopyIn: the target, open for writing
  RemovedOnSignal registration;
  bool exchanged = false;  // placed by exchange: `temporary` holds the old file
  bool made = false;       // placed by rename where there was no file
  bool committed = false;
  FdOutputBuffer buffer;
  std::ostream stream;

  State(Way how, std::string name, std::string temp, int descriptor)
      : way(how),
        target(std::move(name)),
        temporary(std::move(temp)),
        fd(descriptor),
        buffer(descriptor, kOutputFileBuffer),
        stream(&buffer) {}
  ~State() {
    if (fd >= 0) ::close(fd);
    if (file_fd >= 0) ::close(file_fd);
    if (!committed && !temporary.empty()) ::unlink(temporary.c_str());
  }

  // Writes out what the stream holds; the temporary file of a rename is closed, so that its
  // errors are known before anything is placed.
  int finish_writing() {
    stream.flush();
    if (buffer.pubsync() != 0 || buffer.error() != 0) return buffer.error();
    if (way == Way::kCopyIn) return 0;  // read back when it is copied
    if (::close(std::exchange(fd, -1)) != 0) return errno;
    return 0;
  }

  // Puts the written file where it goes; 0 or the error, when nothing has changed (but for a
  // copy that failed after its first byte, which the reserved space makes unlikely).
  int place() {
    switch (way) {
      case Way::kDirect:
        return 0;
      case Way::kCopyIn: {
        struct stat written {};
        if (::fstat(fd, &written) != 0) return errno;
        if (const int error = copy_into(fd, file_fd, written.st_size); error != 0) return error;
        return ::close(std::exchange(file_fd, -1)) == 0 ? 0 : errno;
      }
      case Way::kReplace:
        break;
    }
    // A regular file there is exchanged with the temporary one, which then holds the old file
    // until `settle` removes it: renamed over, it would have ext4 write out the new file before
    // the rename returns (its guard for programs that replace a file without syncing it), a
    // tenth of a second for a large report; and an exchange can be undone.
    struct stat there {};
    const bool present = ::lstat(target.c_str(), &there) == 0;
    if (present && S_ISREG(there.st_mode) &&
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      exchanged = true;
      return 0;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) return errno;
    made = !present;
    return 0;
  }

  // Undoes `place` where it can: a rename is put back.
  void take_back() {
    if (exchanged) {
      ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    } else if (made) {
      ::rename(target.c_str(), temporary.c_str());
    }
    exchanged = made = false;
  }

  // After every output is placed: the old file is removed, and the temporary name forgotten.
  void settle() {
    if (exchanged) ::unlink(temporary.c_str());
    committed = true;
    registration = RemovedOnSignal();  // the name is no longer this run's
  }
};

std::variant<OutputFile, std::string> OutputFile::create(const std::string& path) {
  auto resolved = resolve_output(path);
  if (const int* error = std::get_if<int>(&resolved)) return reason(*error);
  const OutputTarget& target = std::get<OutputTarget>(resolved);

  if (target.way == Way::kDirect) {
    // As `>` opens it; a FIFO waits here for its reader.
    const int fd = ::open(target.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return reason(errno);
    return OutputFile(std::make_unique<State>(Way::kDirect, target.name, std::string(), fd));
  }
  if (target.exists && target.way == Way::kReplace &&
      ::faccessat(AT_FDCWD, target.name.c_str(), W_OK, AT_EACCESS) != 0) {
    return reason(errno);
  }
  int file_fd = -1;
  if (target.way == Way::kCopyIn) {
    file_fd = ::open(target.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (file_fd < 0) return reason(errno);
  }

  std::string temporary = target.directory + "." + split_name(target.name).second + ".tmp-XXXXXX";
  int fd = -1;
  RemovedOnSignal registration;
  {
    // No signal between making the file and registering it, or unlinking it.
    SignalsHeld held;
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd >= 0 && target.way == Way::kCopyIn) {
      // Only a buffer for the copy: nameless, so nothing can be left of it.
      ::unlink(temporary.c_str());
      temporary.clear();
    } else if (fd >= 0) {
      registration = RemovedOnSignal(temporary);
    }
  }
  if (fd < 0) {
    const int error = errno;
    if (file_fd >= 0) ::close(file_fd);
    return reason(error);
  }
  if (target.way == Way::kReplace) {
    // mkstemp makes the file private; give it the mode and owner the file has, or the mode a
    // new file would get. The owner first: a change of owner clears the set-user-ID bits.
    mode_t mode = 0;
    if (target.exists) {
      if (::fchown(fd, target.info.st_uid, target.info.st_gid) != 0) {
        ::fchown(fd, static_cast<uid_t>(-1), target.info.st_gid);  // a group of the caller's
      }
      mode = target.info.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
  }
  auto state = std::make_unique<State>(target.way, target.name, std::move(temporary), fd);
  state->file_fd = file_fd;
  state->registration = std::move(registration);
  return OutputFile(std::move(state));
}

OutputFile::OutputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
OutputFile::OutputFile(OutputFile&& other) noexcept = default;
OutputFile::~OutputFile() = default;

std::ostream& OutputFile::stream() { return state_->stream; }

std::optional<std::string> OutputFile::path_for_library() const {
  // The descriptor rather than the temporary name: a file of several links is written to a
  // temporary file without a name, and the name of a renamed one could be taken over.
  if (state_->way == Way::kDirect) return std::nullopt;
  return "/proc/self/fd/" + std::to_string(state_->fd);
}

std::optional<std::string> OutputFile::commit() {
  OutputFile* self[] = {this};
  if (auto failure = commit_together(self)) return std::move(failure->reason);
  return std::nullopt;
}

std::optional<CommitFailure> commit_together(std::span<OutputFile* const> outputs) {
  // No fsync: the rename already keeps readers from a partial file, and a report is made
  // again in a second; flushing a large one to the disk would double the run.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (const int error = outputs[i]->state_->finish_writing(); error != 0) {
      return CommitFailure{i, reason(error)};
    }
  }
  // Renames first, which can be undone, then copies, which cannot.
  std::vector<std::size_t> order;
  for (const Way way : {Way::kReplace, Way::kCopyIn, Way::kDirect}) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      if (outputs[i]->state_->way == way) order.push_back(i);
    }
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (const int error = outputs[order[k]]->state_->place(); error != 0) {
      for (std::size_t j = k; j-- > 0;) outputs[order[j]]->state_->take_back();
      return CommitFailure{order[k], reason(error)};
    }
  }
  for (OutputFile* output : outputs) output->state_->settle();
  return std::nullopt;
}

std::optional<FileIdentity> output_identity(const std::string& path) {
  auto resolved = resolve_output(path);
  const auto* target = std::get_if<OutputTarget>(&resolved);
  if (target == nullptr || target->way == Way::kDirect) return std::nullopt;
  if (target->exists) {
    return FileIdentity{static_cast<std::uint64_t>(target->info.st_dev),
                        static_cast<std::uint64_t>(target->info.st_ino),
                        {}};
  }
  const auto [directory, base] = split_name(target->name);
  struct stat info {};
  if (::stat(directory.empty() ? "." : directory.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino), base};
}

std::optional<FileIdentity> input_identity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{
      static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), {}};
}

FdOutputBuffer::FdOutputBuffer(int fd, std::size_t buffer_size)
    : fd_(fd),
      buffer_(std::make_unique<char[]>(std::max<std::size_t>(buffer_size, 1))),
      buffer_size_(std::max<std::size_t>(buffer_size, 1)) {
  setp(buffer_.get(), buffer_.get() + buffer_size_);
}

bool FdOutputBuffer::write_all(const char* data, std::size_t size) {
  if (error_ != 0) return false;
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_writable(fd_)) continue;
      error_ = errno;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool FdOutputBuffer::flush_buffer() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.get(), buffer_.get() + buffer_size_);
  return write_all(buffer_.get(), pending);
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type ch) {
  if (!flush_buffer()) return traits_type::eof();
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

std::streamsize FdOutputBuffer::xsputn(const char* data, std::streamsize count) {
  const auto room = epptr() - pptr();
  if (count <= room) {
    traits_type::copy(pptr(), data, static_cast<std::size_t>(count));
    pbump(static_cast<int>(count));
    return count;
  }
  if (!flush_buffer() || !write_all(data, static_cast<std::size_t>(count))) return 0;
  return count;
}

int FdOutputBuffer::sync() { return flush_buffer() ? 0 : -1; }

}  // namespace taxmirlon::formats
