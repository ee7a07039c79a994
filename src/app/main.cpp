// Program entry of the equating program: hands the arguments to the run.
#include <cstdio>
#include <string>
#include <vector>

#include "app/ProgramEntry.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return moldanix::ProgramMain(args, stdin, stdout, stderr);
}
