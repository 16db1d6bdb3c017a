/*
 * Reads a whole file from the test data directory as raw bytes, throwing when it cannot be opened
 * rather than returning no bytes.
 */
#pragma once
// Fixture files of the data-server client tests.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream f(std::string(HV_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    if (!f)
        throw std::runtime_error("missing fixture " + name);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
