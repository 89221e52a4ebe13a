# Profile-guided optimisation, as ./project release does it: a build with
# KT_PROFILE_GENERATE=DIR makes programs that add the counts of each run to DIR; a build with
# KT_PROFILE_USE=DIR compiles every source with the counts found there. Most of a reconcile
# run is spent in branchy code (the JSON and CSV readers, the key table), where knowing which
# way each branch goes pays: a sixth less time on a month of a million invoices.
#
# The counts' files are named by object paths relative to the build directory, so the two
# builds may sit in different directories. Code the training never ran is optimised as
# without a profile (-fprofile-partial-training), and a source without counts (a build
# without training, or a file added since) compiles as usual; a source changed since the
# training warns and compiles without its counts.
if(KT_PROFILE_GENERATE AND KT_PROFILE_USE)
  message(FATAL_ERROR "KT_PROFILE_GENERATE and KT_PROFILE_USE exclude one another")
endif()
if(KT_PROFILE_GENERATE)
  # The reconciler reads its two files on two threads: their counts must add up exactly.
  add_compile_options(-fprofile-generate=${KT_PROFILE_GENERATE} -fprofile-update=prefer-atomic
                      -fprofile-prefix-path=${CMAKE_BINARY_DIR})
  add_link_options(-fprofile-generate=${KT_PROFILE_GENERATE})
elseif(KT_PROFILE_USE)
  add_compile_options(-fprofile-use=${KT_PROFILE_USE} -fprofile-partial-training
                      -fprofile-prefix-path=${CMAKE_BINARY_DIR} -Wno-missing-profile
                      -Wno-error=coverage-mismatch)
endif()
