#include "formats/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <streambuf>
#include <utility>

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

// A stream buffer over a file descriptor that remembers the first write error.
class FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  int error() const { return error_; }
  bool flush_all() { return flush_buffer(); }

 protected:
  int_type overflow(int_type ch) override {
    if (!flush_buffer()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    if (count <= epptr() - pptr()) {
      traits_type::copy(pptr(), data, static_cast<std::size_t>(count));
      pbump(static_cast<int>(count));
      return count;
    }
    if (!flush_buffer() || !write_all(data, static_cast<std::size_t>(count))) return 0;
    return count;
  }
  int sync() override { return flush_buffer() ? 0 : -1; }

 private:
  bool write_all(const char* data, std::size_t size) {
    if (error_ != 0) return false;
    while (size > 0) {
      const ssize_t written = ::write(fd_, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }
  bool flush_buffer() {
    const auto pending = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return write_all(buffer_.data(), pending);
  }

  int fd_;
  int error_ = 0;
  std::array<char, 1 << 16> buffer_{};
};

// Puts the file at `temporary` in the place of `path`, in one step, and returns 0 or the
// error. A regular file already there is exchanged with the temporary one and then removed:
// renamed over, it would have ext4 write out the new file before the rename returns (its
// guard for programs that replace a file without syncing it), a tenth of a second for a
// large report. Anything else there, or a file system that cannot exchange, gets a rename.
int replace(const std::string& temporary, const std::string& path) {
  struct stat target {};
  if (::lstat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
      ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    if (::unlink(temporary.c_str()) == 0) return 0;
    // Not a file after all (it changed since lstat): put it back and rename as usual.
    ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
  }
  return ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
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
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (mapping != MAP_FAILED) {
      // Every byte is read, front to back, and soon. Pages the page cache has lost would each
      // stop a reader for a disk read of its own: ask for all of them now, in large requests.
      // The kernel reads ahead at most a window per call, hence the steps.
      constexpr std::size_t kStep = std::size_t{1} << 20;
      for (std::size_t at = 0; at < size; at += kStep) {
        ::madvise(static_cast<char*>(mapping) + at, std::min(kStep, size - at), MADV_WILLNEED);
      }
      input.mapping_ = mapping;
      input.mapped_size_ = size;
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
  return input;
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)),
      owned_(std::move(other.owned_)) {
  text_ = mapping_ != nullptr ? std::exchange(other.text_, {}) : std::string_view(owned_);
  other.text_ = {};
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (mapping_ != nullptr) ::munmap(mapping_, mapped_size_);
    path_ = std::move(other.path_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_size_ = std::exchange(other.mapped_size_, 0);
    owned_ = std::move(other.owned_);
    text_ = mapping_ != nullptr ? other.text_ : std::string_view(owned_);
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

struct OutputFile::State {
  std::string path;
  std::string temporary;
  int fd = -1;
  bool committed = false;
  FileBuffer buffer;
  std::ostream stream;

  State(std::string target, std::string temp, int descriptor)
      : path(std::move(target)),
        temporary(std::move(temp)),
        fd(descriptor),
        buffer(descriptor),
        stream(&buffer) {}
  ~State() {
    if (fd >= 0) ::close(fd);
    if (!committed) ::unlink(temporary.c_str());
  }
};

std::variant<OutputFile, std::string> OutputFile::create(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return reason(EISDIR);
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return reason(EISDIR);

  std::string temporary = directory + "." + base + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return reason(errno);
  // mkstemp makes the file private; give it the mode the file has, or a new file would get.
  mode_t mode = 0;
  if (exists) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  return OutputFile(std::make_unique<State>(path, std::move(temporary), fd));
}

OutputFile::OutputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
OutputFile::OutputFile(OutputFile&& other) noexcept = default;
OutputFile::~OutputFile() = default;

std::ostream& OutputFile::stream() { return state_->stream; }

std::optional<std::string> OutputFile::commit() {
  State& s = *state_;
  s.stream.flush();
  if (!s.buffer.flush_all() || s.buffer.error() != 0) return reason(s.buffer.error());
  // No fsync: the rename already keeps readers from a partial file, and a report is made
  // again in a second; flushing a large one to the disk would double the run.
  const int fd = std::exchange(s.fd, -1);
  if (::close(fd) != 0) return reason(errno);
  if (const int error = replace(s.temporary, s.path); error != 0) return reason(error);
  s.committed = true;
  return std::nullopt;
}

void advise_huge_pages(const void* begin, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto first = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (first + bytes) & ~(kHugePage - 1);
  if (end > start) {
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
}

}  // namespace taxmirlon::formats
