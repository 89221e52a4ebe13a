#include "main/output.h"

#include <fmt/format.h>
#include <fmt/ostream.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace taxmirlon {

FdOutputBuffer::FdOutputBuffer(int fd) : fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

namespace {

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
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return write_all(buffer_.data(), pending);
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

int write_report(Session& session, const std::string& output,
                 const std::function<void(std::ostream&)>& write) {
  auto destination = ReportDestination::open(session, output);
  if (!destination) return 1;
  write(destination->stream());
  return destination->finish(session);
}

}  // namespace taxmirlon
