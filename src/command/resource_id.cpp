/*
 * Derives a 32-character lowercase hex id from a path's raw bytes with libsodium's SHA-256. The
 * hashed input is a domain tag, then the path's length, then the bytes.
 */
#include "command/resource_id.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>

namespace vemo::command {

std::string local_resource_id(std::string_view path_bytes) {
  [[maybe_unused]] static const int sodium_ready = sodium_init();  // once, thread-safe
  static constexpr char domain[] = "vemo.files.local-resource.v1";  // with its NUL: 29 bytes
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(domain), sizeof domain);
  std::array<unsigned char, 8> length{};
  const std::uint64_t n = path_bytes.size();
  // The length is written most significant byte first, since i = 0 takes bits 56 to 63. A 5-byte
  // path gives seven zero bytes followed by 5.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(n >> (56 - 8 * i));
  crypto_hash_sha256_update(&state, length.data(), length.size());
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(path_bytes.data()), path_bytes.size());
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256_final(&state, digest.data());
  static constexpr char hex[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  // Only the first 16 of the 32 digest bytes are used, each as two digits, high nibble first. A
  // byte 0xA3 yields "a" then "3".
  for (int i = 0; i < 16; ++i) {
    id.push_back(hex[digest[i] >> 4]);
    id.push_back(hex[digest[i] & 15]);
  }
  return id;
}

}  // namespace vemo::command
