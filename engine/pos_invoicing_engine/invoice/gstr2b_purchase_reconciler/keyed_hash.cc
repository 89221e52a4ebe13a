#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/keyed_hash.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "pos_invoicing_engine/fatal.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

static_assert(std::endian::native == std::endian::little,
              "words are loaded as little-endian with memcpy");

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

template <int kCompressionRounds, int kFinalizationRounds>
std::uint64_t siphash(const HashKey& key, std::string_view bytes) {
  SipState s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
             key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  const auto compress = [&s](std::uint64_t m) {
    s.v3 ^= m;
    for (int r = 0; r < kCompressionRounds; ++r) s.round();
    s.v0 ^= m;
  };
  const char* p = bytes.data();
  const std::size_t whole_words = bytes.size() / 8;
  for (std::size_t w = 0; w < whole_words; ++w, p += 8) {
    std::uint64_t m = 0;
    std::memcpy(&m, p, 8);
    compress(m);
  }
  // The last word holds the remaining bytes and, in its top byte, the length modulo 256.
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
  std::uint64_t tail = 0;
  if (bytes.size() % 8 != 0) std::memcpy(&tail, p, bytes.size() % 8);
  compress(last | tail);
  s.v2 ^= 0xff;
  for (int r = 0; r < kFinalizationRounds; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

HashKey draw_hash_key() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      fatal(fmt::format("getrandom failed: {}", std::strerror(errno)));
    }
    filled += static_cast<std::size_t>(got);
  }
  HashKey key;
  std::memcpy(&key.k0, bytes, 8);
  std::memcpy(&key.k1, bytes + 8, 8);
  return key;
}

}  // namespace

const HashKey& process_hash_key() {
  static const HashKey key = draw_hash_key();
  return key;
}

std::uint64_t siphash_1_3(const HashKey& key, std::string_view bytes) {
  return siphash<1, 3>(key, bytes);
}

std::uint64_t siphash_2_4(const HashKey& key, std::string_view bytes) {
  return siphash<2, 4>(key, bytes);
}

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
