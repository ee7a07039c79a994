// The score frequencies of the bundled example (examples/random_groups/example.dat):
// column 1 is Form X, column 2 Form Y, one line per raw score from 0.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace moldanix::testing {

struct ExampleFrequencies {
    std::vector<double> x;
    std::vector<double> y;
};

inline ExampleFrequencies ReadExampleFrequencies() {
    ExampleFrequencies freq;
    std::ifstream in(std::filesystem::path(MOLDANIX_SOURCE_DIR) / "examples" / "random_groups" /
                     "example.dat");
    EXPECT_TRUE(in) << "the bundled example.dat cannot be read";
    double fx = 0.0;
    double fy = 0.0;
    double scale = 0.0;
    while (in >> fx >> fy >> scale) {
        freq.x.push_back(fx);
        freq.y.push_back(fy);
    }
    return freq;
}

}  // namespace moldanix::testing
