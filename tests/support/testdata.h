// The texts in tests/data, byte for byte, for the tests that compare a program's console
// output with them.
#ifndef TESTS_TESTDATA_H
#define TESTS_TESTDATA_H

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

inline std::string testData(const std::string &name) {
    std::ifstream file(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
    if (!file) {
        throw std::runtime_error("no test data " + name);
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

#endif
