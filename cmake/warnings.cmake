# kt_warnings: the warning set every target of the project compiles with.
# KT_WARNINGS_AS_ERRORS turns them into errors (CI sets it).
add_library(kt_warnings INTERFACE)
target_compile_options(kt_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wswitch-enum
  $<$<BOOL:${KT_WARNINGS_AS_ERRORS}>:-Werror>)
