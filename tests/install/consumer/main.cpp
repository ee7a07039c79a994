// Reads a score file, equates it with a Gaussian kernel and prints the
// conversions table as its CSV text: consumer DATA
#include <moldanix/moldanix.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    try {
        const moldanix::Scores data = moldanix::ReadScores(argv[1]);
        moldanix::Settings s;
        s.postsmoothing = {0.05, 0.10, 0.25, 0.50, 0.75, 1.00};
        s.new_degrees = {2, 3, 4, 5, 6, 6};
        s.old_degrees = {2, 3, 4, 5, 6, 4};
        s.kernel = moldanix::Kernel::kGaussian;
        const moldanix::Result r = moldanix::Equate(data.x, data.y, data.y_scale, s);
        std::fputs(r.table("conversions").csv.c_str(), stdout);
        std::fputs(r.table("kernel").csv.c_str(), stdout);
    } catch (const moldanix::Error& e) {
        std::fprintf(stderr, "%s (code %d)\n", e.what(), e.code());
        return 1;
    }
    return 0;
}
