// The root folder of the server: the one folder its tools may read from and write to.
//
// A path given to a tool is resolved the way the system would open it, component by
// component, following every symbolic link (up to 40, as the kernel does), and taking `..`
// after the link before it is followed; components that do not exist yet are taken as
// written. The path is inside when what it resolves to is the root or lies beneath it. So
// `../x`, `/etc/passwd`, a link to a file outside and a link to a folder outside are all
// outside, while `sub/../x` and an absolute path into the root are inside. A link that does not
// lead anywhere yet (dangling) is resolved to where it points, so an output cannot be made
// through it outside the root either.
//
// The check and the later open are two steps: a folder inside the root that someone replaces
// by a link between them is not caught. The root guards against paths that lead out, not
// against another process changing the tree at the same time.
#ifndef TAXMIRLON_MCP_ROOT_H_
#define TAXMIRLON_MCP_ROOT_H_

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace taxmirlon::mcp {

class Root {
 public:
  // The root at `folder` (resolved to its real absolute path), or the reason it cannot be
  // used ("No such file or directory", "Not a directory").
  static std::variant<Root, std::string> open(const std::string& folder);

  // The real absolute path of the root.
  const std::string& path() const { return path_; }

  // Where `path` leads, relative paths taken from the root; nothing when it leads outside the
  // root, has an empty name, or passes 40 links.
  std::optional<std::string> resolve(std::string_view path) const;

  bool contains(std::string_view path) const { return resolve(path).has_value(); }

 private:
  explicit Root(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace taxmirlon::mcp

#endif  // TAXMIRLON_MCP_ROOT_H_
