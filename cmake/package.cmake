# The Debian packages of the installation (`cpack -G DEB` in a release build directory), one
# per install component, as a distribution would split them:
#   kalmorith-taxmirlon          the Runtime component: the program and its manual page. Its
#                                dependencies are the library packages of the shared libraries
#                                it links, found by dpkg-shlibdeps from the program itself.
#   libpos-invoicing-engine-dev  the Development component: the engine archive, its headers
#                                and CMake package, with the -dev packages of the libraries
#                                the engine's link interface names.
# dpkg-shlibdeps comes with Debian's dpkg-dev.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalmorith-taxmirlon)
set(CPACK_PACKAGE_VENDOR "kalmorith-taxmirlon developers")
set(CPACK_PACKAGE_CONTACT "kalmorith-taxmirlon developers <developers@kalmorith-taxmirlon.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "GST compliance console tool: GSTR-2B reconciliation, BRS, trial balance, GSTR-1/3B")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME kalmorith-taxmirlon)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libpos-invoicing-engine-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(kt_dev_depends "")
if(kt_engine_interface MATCHES "fmt::")
  list(APPEND kt_dev_depends libfmt-dev)
endif()
if(kt_engine_interface MATCHES "ICU::")
  list(APPEND kt_dev_depends libicu-dev)
endif()
if(kt_engine_interface MATCHES "OpenSSL::")
  list(APPEND kt_dev_depends libssl-dev)
endif()
list(JOIN kt_dev_depends ", " CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS)

include(CPack)
