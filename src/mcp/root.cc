#include "mcp/root.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace taxmirlon::mcp {
namespace {

constexpr int kMaxLinks = 40;

// The components of `path` in order, empty ones and "." left out.
std::deque<std::string> components(std::string_view path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = slash + 1;
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path;
}

}  // namespace

std::variant<Root, std::string> Root::open(const std::string& folder) {
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return std::string(std::strerror(errno));
  std::string path(real);
  std::free(real);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::string(std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return std::string(std::strerror(ENOTDIR));
  return Root(std::move(path));
}

std::optional<std::string> Root::resolve(std::string_view path) const {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> done;  // the resolved components so far, from "/"
  if (path.front() != '/') {
    for (auto& part : components(path_)) done.push_back(std::move(part));
  }
  std::deque<std::string> todo = components(path);
  int links = 0;
  while (!todo.empty()) {
    std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(std::move(part));
    const std::string candidate = joined(done);
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
    if (++links > kMaxLinks) return std::nullopt;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t size = ::readlink(candidate.c_str(), target.data(), target.size());
    if (size < 0 || static_cast<std::size_t>(size) >= target.size()) return std::nullopt;
    const std::string_view link(target.data(), static_cast<std::size_t>(size));
    done.pop_back();
    if (!link.empty() && link.front() == '/') done.clear();
    std::deque<std::string> more = components(link);
    todo.insert(todo.begin(), more.begin(), more.end());
  }
  std::string resolved = joined(done);
  const bool inside = resolved == path_ || (path_ == "/" && resolved.starts_with("/")) ||
                      (resolved.size() > path_.size() && resolved.starts_with(path_) &&
                       resolved[path_.size()] == '/');
  if (!inside) return std::nullopt;
  return resolved;
}

}  // namespace taxmirlon::mcp
