// std::source_location for clang 14 over libstdc++ 12, forced into every translation unit of
// the fuzz build (see the fuzz preset).
//
// libstdc++ defines std::source_location only when the compiler offers
// __builtin_source_location, which clang has from version 15 on. clang 14 has the older
// builtins that report the file, function, line and column of a call site, which is all
// the fatal path needs. The definition below is made only where libstdc++'s own is
// missing, so the two never meet; other compilers never see it.
#ifndef TAXMIRLON_FUZZ_COMPAT_SOURCE_LOCATION_H_
#define TAXMIRLON_FUZZ_COMPAT_SOURCE_LOCATION_H_

#if defined(__clang__) && defined(__cplusplus) && !__has_builtin(__builtin_source_location)

#include <cstdint>

namespace std {

struct source_location {
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           uint_least32_t line = __builtin_LINE(),
                                           uint_least32_t column = __builtin_COLUMN()) noexcept {
    source_location where;
    where.file_ = file;
    where.function_ = function;
    where.line_ = line;
    where.column_ = column;
    return where;
  }

  constexpr source_location() noexcept = default;
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr uint_least32_t line() const noexcept { return line_; }
  constexpr uint_least32_t column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  uint_least32_t line_ = 0;
  uint_least32_t column_ = 0;
};

}  // namespace std

#endif

#endif  // TAXMIRLON_FUZZ_COMPAT_SOURCE_LOCATION_H_
