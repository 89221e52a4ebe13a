# What `cmake --install` puts in the prefix, in two components a packager can split:
#   Runtime:     bin/kalmorith-taxmirlon and its manual page, share/man/man1/kalmorith-taxmirlon.1
#   Development: the engine library, its public headers under include/pos_invoicing_engine/
#                and the CMake package, so that `find_package(pos_invoicing_engine)` gives
#                another program the engines as pos_invoicing_engine::pos_invoicing_engine,
#                without the console front end.
# DESTDIR is honoured as usual; nothing is installed from the tests or benchmarks.
include(CMakePackageConfigHelpers)

set(kt_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/pos_invoicing_engine)

install(TARGETS kalmorith-taxmirlon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/doc/kalmorith-taxmirlon.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)

install(TARGETS pos_invoicing_engine EXPORT pos_invoicing_engineTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(EXPORT pos_invoicing_engineTargets NAMESPACE pos_invoicing_engine::
        DESTINATION ${kt_package_dir} COMPONENT Development)

# The package looks up exactly the libraries the engine's link interface names, so that an
# engine that starts to use ICU (or stops using libcrypto) needs no edit here.
get_target_property(kt_engine_interface pos_invoicing_engine INTERFACE_LINK_LIBRARIES)
set(KT_ENGINE_DEPENDENCIES "")
if(kt_engine_interface MATCHES "fmt::")
  string(APPEND KT_ENGINE_DEPENDENCIES "find_dependency(fmt)\n")
endif()
if(kt_engine_interface MATCHES "ICU::")
  string(APPEND KT_ENGINE_DEPENDENCIES "find_dependency(ICU COMPONENTS uc data)\n")
endif()
if(kt_engine_interface MATCHES "OpenSSL::")
  string(APPEND KT_ENGINE_DEPENDENCIES "find_dependency(OpenSSL COMPONENTS Crypto)\n")
endif()
if(kt_engine_interface MATCHES "Threads::")
  string(APPEND KT_ENGINE_DEPENDENCIES "find_dependency(Threads)\n")
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/pos_invoicing_engineConfig.cmake.in
  ${PROJECT_BINARY_DIR}/pos_invoicing_engineConfig.cmake INSTALL_DESTINATION ${kt_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pos_invoicing_engineConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pos_invoicing_engineConfig.cmake
              ${PROJECT_BINARY_DIR}/pos_invoicing_engineConfigVersion.cmake
        DESTINATION ${kt_package_dir} COMPONENT Development)
