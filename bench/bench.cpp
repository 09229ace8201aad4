#include <cstdio>
int main() {
    std::puts("no benchmarks yet");
    return 0;
}
