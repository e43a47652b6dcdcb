// Every key code a keyboard callback can get, in orders drawn from fixed seeds: the same seed
// gives the same order on every run, and a failure names the seed and the place.
#ifndef TESTS_RELIABILITY_KEYS_H
#define TESTS_RELIABILITY_KEYS_H

#include <algorithm>
#include <random>
#include <vector>

// Twelve orders of the 255 codes: 3,060 keys in all.
const unsigned KEY_ORDER_SEEDS[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};

// The codes 0 to 255 but ESC (27), which ends the program and is tested on its own.
inline std::vector<unsigned char> shuffledKeys(unsigned seed) {
    std::vector<unsigned char> keys;
    for (int code = 0; code < 256; code++) {
        if (code != 27) {
            keys.push_back(static_cast<unsigned char>(code));
        }
    }
    std::mt19937 random(seed);
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

#endif
