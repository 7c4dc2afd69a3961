#include "fpbase/environment.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace fpbase {

int Clock::utcOffsetMinutes(std::time_t t) const {
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<int>(local.tm_gmtoff / 60);
}

std::time_t SystemClock::now() const { return std::time(nullptr); }

uint32_t Random::nextU32() {
  uint32_t v = 0;
  fill(&v, sizeof v);
  return v;
}

namespace {

std::mutex g_secureRandomLock;
SecureRandom::Failure g_secureRandomFailure;

}  // namespace

bool SecureRandom::fill(void* out, size_t n) {
  // The kernel's generator, which OpenSSL's own is seeded from: no library to load and set up
  // in a process that needs a few bytes for an identifier.
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    const ssize_t got = ::getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Kept for the message of whatever fails for want of the bytes, many calls above.
      const int error = errno;
      std::lock_guard<std::mutex> g(g_secureRandomLock);
      g_secureRandomFailure.error = error;
      ++g_secureRandomFailure.count;
      return false;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

SecureRandom::Failure SecureRandom::LastFailure() {
  std::lock_guard<std::mutex> g(g_secureRandomLock);
  return g_secureRandomFailure;
}

bool SeededRandom::fill(void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    size_t k = n < 8 ? n : 8;
    std::memcpy(p, &z, k);
    p += k;
    n -= k;
  }
  return true;
}

Uuid RandomUuidSource::next() {
  Uuid u{};
  if (random_) {
    random_->fill(u.data(), u.size());
  } else {
    SecureRandom r;
    r.fill(u.data(), u.size());
  }
  u[6] = static_cast<uint8_t>((u[6] & 0x0F) | 0x40);
  u[8] = static_cast<uint8_t>((u[8] & 0x3F) | 0x80);
  return u;
}

std::string uuidToString(const Uuid& u) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (size_t i = 0; i < u.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += kHex[u[i] >> 4];
    s += kHex[u[i] & 15];
  }
  return s;
}

Environment& defaultEnvironment() {
  static SystemClock clock;
  static SecureRandom random;
  static RandomUuidSource uuids(&random);
  static Environment env{&clock, &random, &uuids};
  return env;
}

}  // namespace fpbase
