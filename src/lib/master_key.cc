#include "lib/master_key.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace taxmirlon {

MasterKey::MasterKey(MasterKey&& other) noexcept : secret_(std::move(other.secret_)) {
  other.wipe();
}

MasterKey& MasterKey::operator=(MasterKey&& other) noexcept {
  if (this != &other) {
    wipe();
    secret_ = std::move(other.secret_);
    other.wipe();
  }
  return *this;
}

MasterKey::~MasterKey() { wipe(); }

MasterKey MasterKey::from_environment() {
  const char* value = std::getenv(kEnvironmentVariable);
  return value == nullptr ? MasterKey() : MasterKey(std::string(value));
}

void MasterKey::wipe() noexcept {
  explicit_bzero(secret_.data(), secret_.size());
  secret_.clear();
}

}  // namespace taxmirlon
