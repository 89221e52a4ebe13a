// SubstringFinder: answers "which of these needles occur in this text?" for many texts
// against one fixed set of needles, in time that grows with the text and the number of
// needles found, not with the number of needles held.
//
// It is an Aho-Corasick automaton over bytes: matching is byte for byte and case-sensitive,
// with no notion of characters or encodings. The empty needle occurs in every text, the
// empty text included. Duplicate needles count once.
//
// The finder keeps views of the needles, not copies; the caller keeps the needle texts
// alive and unchanged for the finder's lifetime. `find_in` keeps a little scratch state, so
// one finder serves one thread. Nothing here fails or allocates per byte of text.
#ifndef POS_INVOICING_ENGINE_BOOKS_SUBSTRING_FINDER_H_
#define POS_INVOICING_ENGINE_BOOKS_SUBSTRING_FINDER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pos_invoicing_engine::books {

class SubstringFinder {
 public:
  // REQUIRES: every text viewed by `needles` outlives the finder.
  explicit SubstringFinder(std::span<const std::string_view> needles);

  // Replaces the contents of `found` with the ids of the distinct needles that occur in
  // `text`, each once, in no particular order.
  void find_in(std::string_view text, std::vector<std::size_t>& found);

  // The needle behind an id that `find_in` reported.
  std::string_view needle(std::size_t id) const { return needles_[id]; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The child of `node` along `byte`, or kNone.
  std::size_t child(std::size_t node, unsigned char byte) const;
  // Reports the needle ending at `node` and every shorter needle ending there too.
  void report_from(std::size_t node, std::vector<std::size_t>& found);

  std::vector<std::string_view> needles_;  // distinct, in byte order; the id is the index
  // Trie edges grouped by parent (node i owns edges [edge_begin_[i], edge_begin_[i + 1])),
  // each group in byte order for binary search. Node 0 is the root.
  std::vector<std::size_t> edge_begin_;
  std::vector<unsigned char> edge_byte_;
  std::vector<std::size_t> edge_child_;
  std::vector<std::size_t> fail_;       // longest proper suffix of the node that is a node
  std::vector<std::size_t> next_word_;  // nearest proper suffix that ends a needle, or kNone
  std::vector<std::size_t> needle_at_;  // the needle ending exactly at the node, or kNone
  // Per needle, the search that last reported it; a needle already reported in this
  // search also had every needle that is its suffix reported.
  std::vector<std::uint64_t> last_search_;
  std::uint64_t search_ = 0;
};

}  // namespace pos_invoicing_engine::books

#endif  // POS_INVOICING_ENGINE_BOOKS_SUBSTRING_FINDER_H_
