#include "pos_invoicing_engine/fatal.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace pos_invoicing_engine {
namespace {

std::string current_thread_name() {
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') {
    return "<unnamed>";
  }
  return name;
}

}  // namespace

void fatal(std::string_view message, std::source_location where) {
  // Standard output may be std::cout over any stream buffer, or C stdio: flush both.
  std::cout.flush();
  std::fflush(stdout);
  const std::string text =
      fmt::format("thread '{}' panicked at {}:{}:\n{}\n", current_thread_name(), where.file_name(),
                  where.line(), message);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

void check(bool condition, std::string_view expression, std::source_location where) {
  if (!condition) fatal(fmt::format("assertion failed: {}", expression), where);
}

std::string debug_text(double value) {
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // "inf" and "nan" hold an n
  return text;
}

void check_index(std::size_t length, std::size_t index, std::source_location where) {
  if (index < length) return;
  fatal(fmt::format("index out of bounds: the len is {} but the index is {}", length, index),
        where);
}

}  // namespace pos_invoicing_engine
