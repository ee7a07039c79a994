// Writes a large benchmark case into a folder: case.ctl and case.dat with
// N score points per form, and the three graph templates copied beside them.
// Usage: make_case FOLDER N DEGREES SVALUES PAIRS TEMPLATEDIR
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchFixtures.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: make_case FOLDER N DEGREES SVALUES PAIRS TEMPLATEDIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = argv[1];
    const int n = std::atoi(argv[2]);
    const int degrees = std::atoi(argv[3]);
    const int svalues = std::atoi(argv[4]);
    const int pairs = std::atoi(argv[5]);
    // An existing folder is accepted, so a case can be written again over an old one.
    fs::create_directories(dir);
    const double total = 100.0 * n;
    const auto fx = moldanix_bench::BetaBinomialFrequencies(n, 4.0, 5.0, total);
    const auto fy = moldanix_bench::BetaBinomialFrequencies(n, 4.5, 4.2, total * 0.97);
    const auto sc = moldanix_bench::ScaleTable(n);
    std::FILE* d = std::fopen((dir / "case.dat").c_str(), "w");
    // One row per score: both frequencies and the scale score. The frequencies are already whole,
    // so %.0f loses nothing.
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) std::fprintf(d, "%.0f %.0f %.4f\n", fx[i], fy[i], sc[i]);
    std::fclose(d);
    std::FILE* c = std::fopen((dir / "case.ctl").c_str(), "w");
    std::fprintf(c, "Input case.dat\nOutput case.out\nScale 1 36 1\nPost");
    // S values in steps of 0.05; three of them give 0.05 0.10 0.15.
    for (int k = 1; k <= svalues; ++k) std::fprintf(c, " %.2f", 0.05 * k);
    std::fprintf(c, "\nNew");
    // The New degrees cycle upwards and the Old ones downwards, and the last pair is the highest
    // degree with itself. With 3 degrees and 5 pairs, New is 1 2 3 1 3 and Old is 3 2 1 3 3.
    // DEGREES must be at least 1 for the remainder.
    for (int p = 0; p + 1 < pairs; ++p) std::fprintf(c, " %d", 1 + p % degrees);
    std::fprintf(c, " %d\nOld", degrees);
    for (int p = 0; p + 1 < pairs; ++p) std::fprintf(c, " %d", degrees - p % degrees);
    std::fprintf(c, " %d\n", degrees);
    std::fclose(c);
    for (const char* t : {"template_post.sas", "template_pre.sas", "template_pre_eq.sas"}) {
        // Without overwrite_existing a second run into the same folder would throw.
        fs::copy_file(fs::path(argv[6]) / t, dir / t, fs::copy_options::overwrite_existing);
    }
    return 0;
}
