// Program entry of the equating program: hands the arguments to the run.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ProgramEntry.h"

namespace {

// A standard stream the program was started without gets /dev/null opened
// read-only in its place: writes to it then fail (and are reported) instead
// of going into the first file the run opens, which would otherwise be given
// the free descriptor.
void HoldStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            (void)::dup2(held, fd);
            ::close(held);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    HoldStandardDescriptors();
    std::vector<std::string> args;
    try {
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    } catch (...) {
        // Not even the arguments could be held.
        moldanix::PrintOutOfMemory(stdout, stderr);
        return moldanix::kExitFailure;
    }
    return moldanix::ProgramMain(args, stdin, stdout, stderr);
}
