// The quiz's random source: an ordinary seeded generator, one per games
// screen, handed to the builders so that tests can fix its seed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

using Aleatorio = std::mt19937;

// An index in [0, n), n > 0, drawn uniformly.
inline std::size_t alAzar(Aleatorio& a, std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(a);
}

template <class T>
void barajar(std::vector<T>& v, Aleatorio& a) {
    std::shuffle(v.begin(), v.end(), a);
}
