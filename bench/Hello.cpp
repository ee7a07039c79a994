// The smallest C++ program that writes through the standard library: the
// start-up floor the whole-process timings are compared with.
#include <iostream>

int main() {
    std::cout << "hello, world\n";
    return std::cout ? 0 : 1;
}
