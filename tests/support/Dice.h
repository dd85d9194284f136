// Dice.h: a small random generator of the tests' own, so that a seed means the same generated
// document on every platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tamblor::testing {

class TDice {
 public:
  explicit TDice(std::uint64_t seed) : FState(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t Next() {
    // splitmix64
    std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  bool Chance(std::size_t in) { return Below(in) == 0; }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& values) {
    return values[Below(N)];
  }

 private:
  std::uint64_t FState;
};

}  // namespace tamblor::testing
