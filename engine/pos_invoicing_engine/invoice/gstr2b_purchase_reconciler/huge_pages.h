// Huge pages for the reconciler's large tables and result lists: a hint to the kernel, used
// by the engines of this folder and by the readers that fill their inputs (the lists of
// GSTR-2B lines and register entries, in src/formats), nothing a caller needs.
//
// Memory that is touched for the first time costs a page fault per 4 KiB page, and a table
// that is read at random positions costs a TLB miss per lookup; for the million entries of
// a large month both take longer than the matching itself. Backed by 2 MiB pages, far fewer
// of either happen. Without transparent huge pages the hint changes nothing.
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_HUGE_PAGES_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_HUGE_PAGES_H_

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::detail {

// Asks the kernel to back the whole 2 MiB pages inside [begin, begin + bytes) with huge pages.
inline void advise_huge_pages(const void* begin, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kHugePage - 1) & ~(kHugePage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(kHugePage - 1);
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Reserves room for `count` items, advised as above before anything touches it.
template <typename T>
void reserve_in_huge_pages(std::vector<T>& items, std::size_t count) {
  items.reserve(count);  // allocated, not yet touched
  advise_huge_pages(items.data(), count * sizeof(T));
}

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::detail

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_HUGE_PAGES_H_
