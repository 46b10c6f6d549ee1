// Runs a fuzz target without libFuzzer (compilers other than clang): random
// inputs of random length, a fixed count from a fixed seed, so the same
// command line as the libFuzzer build ("-runs=N -seed=S") gives a repeatable
// run under the sanitizers of the build.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    long runs = 10000;
    unsigned long seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0)
            runs = std::atol(argv[i] + 6);
        else if (std::strncmp(argv[i], "-seed=", 6) == 0)
            seed = std::strtoul(argv[i] + 6, nullptr, 10);
    }
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> input;
    for (long r = 0; r < runs; ++r) {
        // Mostly short inputs, now and then long ones.
        const std::size_t size = (r % 50 == 0) ? rng() % 20000 : rng() % 600;
        input.resize(size);
        // A small alphabet half of the time, so markers and digits turn up.
        const bool small = rng() & 1;
        for (auto& b : input)
            b = small ? static_cast<std::uint8_t>("\x02\x03\r\n0123456789.,- EM#<>"[rng() % 22])
                      : static_cast<std::uint8_t>(rng());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%ld runs, seed %lu: no failure\n", runs, seed);
    return 0;
}
