# Every third-party dependency comes from a Debian package (scripts/bootstrap).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
find_package(GTest REQUIRED)

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(GNUTLS REQUIRED IMPORTED_TARGET gnutls)
pkg_check_modules(NGTCP2 REQUIRED IMPORTED_TARGET libngtcp2 libngtcp2_crypto_gnutls)
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)

# Standalone Asio is header-only.
add_library(ov_asio INTERFACE)
# Asio picks aligned_alloc or operator new for its recycled memory depending on
# whether a standard header came before it; translation units that differ in
# include order would then free each other's blocks with the wrong function.
# One allocator for all of them.
target_compile_definitions(ov_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_STD_ALIGNED_ALLOC)
target_link_libraries(ov_asio INTERFACE Threads::Threads)

# The application side (kit, services, app; never linked into the engine) is
# built on Qt 6 with QCoro's coroutines; the keychain stands on the Secret Service.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg DBus Network Test)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

if(ORVANE_BENCH)
  find_package(benchmark REQUIRED)
endif()
