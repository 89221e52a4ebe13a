#include "pos_invoicing_engine/books/substring_finder.h"

#include <algorithm>

namespace pos_invoicing_engine::books {

SubstringFinder::SubstringFinder(std::span<const std::string_view> needles)
    : needles_(needles.begin(), needles.end()) {
  std::sort(needles_.begin(), needles_.end());
  needles_.erase(std::unique(needles_.begin(), needles_.end()), needles_.end());

  // The trie is built from the sorted needles: each needle shares with its predecessor
  // exactly the path of their common prefix, and only the rest of it is new. Sorting also
  // makes the children of every node arrive in byte order.
  struct Edge {
    std::size_t parent;
    unsigned char byte;
    std::size_t child;
  };
  std::vector<Edge> edges;
  std::vector<std::size_t> path{0};  // path[d]: node of the previous needle at depth d
  std::vector<std::size_t> needle_at{kNone};
  std::string_view previous;
  for (std::size_t id = 0; id < needles_.size(); ++id) {
    const std::string_view word = needles_[id];
    const auto mismatch = std::mismatch(word.begin(), word.end(), previous.begin(), previous.end());
    const auto common = static_cast<std::size_t>(mismatch.first - word.begin());
    path.resize(common + 1);
    for (std::size_t depth = common; depth < word.size(); ++depth) {
      const std::size_t node = needle_at.size();
      needle_at.push_back(kNone);
      edges.push_back({path[depth], static_cast<unsigned char>(word[depth]), node});
      path.push_back(node);
    }
    needle_at[path[word.size()]] = id;
    previous = word;
  }
  const std::size_t node_count = needle_at.size();
  needle_at_ = std::move(needle_at);

  // Group the edges by parent; a stable counting sort keeps each group in byte order.
  edge_begin_.assign(node_count + 1, 0);
  for (const Edge& e : edges) ++edge_begin_[e.parent + 1];
  for (std::size_t i = 0; i < node_count; ++i) edge_begin_[i + 1] += edge_begin_[i];
  edge_byte_.resize(edges.size());
  edge_child_.resize(edges.size());
  std::vector<std::size_t> fill(edge_begin_.begin(), edge_begin_.end() - 1);
  for (const Edge& e : edges) {
    const std::size_t slot = fill[e.parent]++;
    edge_byte_[slot] = e.byte;
    edge_child_[slot] = e.child;
  }

  // Suffix links breadth first, so that every shorter node is linked before it is needed.
  fail_.assign(node_count, 0);
  next_word_.assign(node_count, kNone);
  std::vector<std::size_t> queue{0};
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t node = queue[head];
    for (std::size_t slot = edge_begin_[node]; slot < edge_begin_[node + 1]; ++slot) {
      const std::size_t next = edge_child_[slot];
      std::size_t link = 0;
      if (node != 0) {
        std::size_t candidate = fail_[node];
        while (candidate != 0 && child(candidate, edge_byte_[slot]) == kNone) {
          candidate = fail_[candidate];
        }
        const std::size_t step = child(candidate, edge_byte_[slot]);
        link = step == kNone ? 0 : step;
      }
      fail_[next] = link;
      next_word_[next] = needle_at_[link] != kNone ? link : next_word_[link];
      queue.push_back(next);
    }
  }
  last_search_.assign(needles_.size(), 0);
}

std::size_t SubstringFinder::child(std::size_t node, unsigned char byte) const {
  const auto first = edge_byte_.begin() + static_cast<std::ptrdiff_t>(edge_begin_[node]);
  const auto last = edge_byte_.begin() + static_cast<std::ptrdiff_t>(edge_begin_[node + 1]);
  const auto it = std::lower_bound(first, last, byte);
  if (it == last || *it != byte) return kNone;
  return edge_child_[static_cast<std::size_t>(it - edge_byte_.begin())];
}

void SubstringFinder::report_from(std::size_t node, std::vector<std::size_t>& found) {
  std::size_t word = needle_at_[node] != kNone ? node : next_word_[node];
  while (word != kNone) {
    const std::size_t id = needle_at_[word];
    // Everything further along this chain is a suffix of this needle: reported already.
    if (last_search_[id] == search_) return;
    last_search_[id] = search_;
    found.push_back(id);
    word = next_word_[word];
  }
}

void SubstringFinder::find_in(std::string_view text, std::vector<std::size_t>& found) {
  found.clear();
  ++search_;
  std::size_t state = 0;
  report_from(state, found);  // the empty needle, if held
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    std::size_t next = child(state, byte);
    while (next == kNone && state != 0) {
      state = fail_[state];
      next = child(state, byte);
    }
    state = next == kNone ? 0 : next;
    report_from(state, found);
  }
}

}  // namespace pos_invoicing_engine::books
