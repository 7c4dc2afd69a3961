// Clock, randomness and UUIDs that output code takes from its caller, so that
// tests can make output reproducible. The defaults are the real ones.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace fpbase {

class Clock {
public:
  virtual ~Clock() = default;
  // Seconds since the epoch, UTC.
  virtual std::time_t now() const = 0;
  // Offset of local time from UTC in minutes at the given moment.
  virtual int utcOffsetMinutes(std::time_t t) const;
};

class SystemClock : public Clock {
public:
  std::time_t now() const override;
};

class FixedClock : public Clock {
public:
  explicit FixedClock(std::time_t t, int offsetMinutes = 0) : t_(t), offset_(offsetMinutes) {}
  std::time_t now() const override { return t_; }
  int utcOffsetMinutes(std::time_t) const override { return offset_; }
  void set(std::time_t t) { t_ = t; }

private:
  std::time_t t_;
  int offset_;
};

class Random {
public:
  virtual ~Random() = default;
  // Fills the buffer; false only when the source failed.
  virtual bool fill(void* out, size_t n) = 0;
  uint32_t nextU32();
};

// Cryptographically strong bytes (the kernel's generator, getrandom): keys, vectors, identifiers.
class SecureRandom : public Random {
public:
  bool fill(void* out, size_t n) override;
  // The process's last fill the kernel refused: its errno (ENOSYS under a filter that forbids
  // the call), and how many were refused so far, which tells a new refusal from an old one.
  struct Failure {
    int error = 0;
    unsigned long count = 0;
  };
  static Failure LastFailure();
};

// Deterministic bytes for tests only (splitmix64); never for keys.
class SeededRandom : public Random {
public:
  explicit SeededRandom(uint64_t seed) : state_(seed) {}
  bool fill(void* out, size_t n) override;

private:
  uint64_t state_;
};

using Uuid = std::array<uint8_t, 16>;

class UuidSource {
public:
  virtual ~UuidSource() = default;
  virtual Uuid next() = 0;
};

// Version 4 UUIDs from a random source (SecureRandom when none is given).
class RandomUuidSource : public UuidSource {
public:
  explicit RandomUuidSource(Random* random = nullptr) : random_(random) {}
  Uuid next() override;

private:
  Random* random_;
};

// Lower-case 8-4-4-4-12 text form.
std::string uuidToString(const Uuid& u);

struct Environment {
  Clock* clock = nullptr;
  Random* random = nullptr;
  UuidSource* uuids = nullptr;
};

// The process defaults: system clock, secure randomness, random UUIDs.
Environment& defaultEnvironment();

}  // namespace fpbase
