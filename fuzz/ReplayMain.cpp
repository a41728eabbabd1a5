// The fuzz targets' main where the compiler has no coverage-guided fuzzer (g++, which builds the
// runner and its sanitized tests). Given files, it runs each once. Given folders (a corpus and
// seeds, as fuzz/run.sh gives them), it runs every file in them once, then, until -runs or
// -max_total_time ends it, variations of those inputs made by a fixed-seed mutator, so that a
// run goes over the same inputs on every machine.
//
// It takes the options fuzz/run.sh gives libFuzzer and answers in libFuzzer's words where run.sh
// reads them: "Executed FILE in N ms" per named file, "stat::number_of_executed_units: N" at the
// end, and an input that crashes (sanitizer report) or exceeds -timeout seconds written to
// -artifact_prefix with the report's kind in its name.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" void __sanitizer_set_death_callback(void (*callback)());

namespace {

using Bytes = std::vector<uint8_t>;

struct Options {
    long runs = -1;        // mutants after the named inputs; -1: until the time is up
    double seconds = 0;    // 0: no time limit
    unsigned timeout = 0;  // seconds an input may take; 0: no limit
    std::string artifactPrefix = "./";
    std::vector<std::string> inputs;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&](std::string_view name) -> const char* {
            return arg.substr(0, name.size()) == name ? argv[i] + name.size() : nullptr;
        };
        if (const char* v = value("-runs=")) o.runs = std::atol(v);
        else if (const char* v = value("-max_total_time=")) o.seconds = std::atof(v);
        else if (const char* v = value("-timeout=")) o.timeout = static_cast<unsigned>(std::atoi(v));
        else if (const char* v = value("-artifact_prefix=")) o.artifactPrefix = v;
        else if (arg.empty() || arg[0] != '-') o.inputs.emplace_back(arg);
        // Every other libFuzzer option (dictionaries, memory limits, statistics) means nothing here.
    }
    return o;
}

// The input being run, kept where the death callback and the timeout handler can write it out.
Bytes s_current;
std::string s_artifactPrefix;

void WriteArtifact(const char* kind) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a: a stable name for the same input
    for (uint8_t byte : s_current) hash = (hash ^ byte) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "%s-%016llx", kind, static_cast<unsigned long long>(hash));
    const std::string path = s_artifactPrefix + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(s_current.data(), 1, s_current.size(), f);
        std::fclose(f);
    }
    std::fprintf(stderr, "Test unit written to %s\n", path.c_str());
}

void OnDeath() { WriteArtifact("crash"); }

// A target's own check that failed (it aborts): the input is kept as a crash.
void OnAbort(int) {
    std::fprintf(stderr, "==%d== ERROR: libFuzzer: deadly signal\n", static_cast<int>(getpid()));
    WriteArtifact("crash");
    _exit(71);
}

void OnTimeout(int) {
    // Only async-signal-safe work would be proper here; the process ends at once either way and
    // the run's log is all that reads what is written.
    std::fprintf(stderr, "==%d== ERROR: libFuzzer: timeout\n", static_cast<int>(getpid()));
    WriteArtifact("timeout");
    _exit(70);
}

// A fixed-seed generator: the same mutants on every machine and every run.
struct XorShift {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
};

// One to four edits of the kinds that break readers: flipped bits, bytes set to the ends of their
// range, small and large numbers written over a word, bytes dropped, repeated or cut off.
Bytes Mutate(const Bytes& seed, XorShift& rng) {
    Bytes out = seed;
    const size_t edits = 1 + rng.Below(4);
    for (size_t e = 0; e < edits; ++e) {
        const size_t at = rng.Below(out.size() + 1);
        switch (rng.Below(7)) {
            case 0:
                if (at < out.size()) out[at] ^= static_cast<uint8_t>(1u << rng.Below(8));
                break;
            case 1:
                if (at < out.size()) out[at] = rng.Below(2) != 0 ? 0xFF : 0x00;
                break;
            case 2: {  // a 32-bit little-endian value of interest
                static constexpr uint32_t kValues[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0xFFFF, 0x7FFFFFFF,
                                                       0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu};
                const uint32_t v = kValues[rng.Below(std::size(kValues))];
                for (size_t i = 0; i < 4 && at + i < out.size(); ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
                break;
            }
            case 3:
                if (at < out.size()) out.erase(out.begin() + at, out.begin() + std::min(out.size(), at + 1 + rng.Below(16)));
                break;
            case 4:
                if (!out.empty()) {
                    const size_t from = rng.Below(out.size());
                    const size_t n = std::min(out.size() - from, 1 + rng.Below(32));
                    const Bytes piece(out.begin() + from, out.begin() + from + n);
                    out.insert(out.begin() + at, piece.begin(), piece.end());
                }
                break;
            case 5:
                out.resize(at);
                break;
            default:
                out.insert(out.begin() + at, static_cast<uint8_t>(rng.Next()));
                break;
        }
    }
    return out;
}

bool ReadFile(const std::filesystem::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void RunOne(const Bytes& input, unsigned timeout) {
    s_current = input;
    if (timeout != 0) alarm(timeout);
    LLVMFuzzerTestOneInput(s_current.data(), s_current.size());
    if (timeout != 0) alarm(0);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    s_artifactPrefix = options.artifactPrefix;
    __sanitizer_set_death_callback(OnDeath);
    std::signal(SIGALRM, OnTimeout);
    std::signal(SIGABRT, OnAbort);
    const auto start = std::chrono::steady_clock::now();
    const auto timeIsUp = [&] {
        return options.seconds > 0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= options.seconds;
    };

    // Files in a stable order: the named ones first, each folder's in name order.
    std::vector<std::filesystem::path> files;
    bool corpus = false;
    for (const std::string& name : options.inputs) {
        std::error_code error;
        if (std::filesystem::is_directory(name, error)) {
            corpus = true;
            std::vector<std::filesystem::path> inFolder;
            for (const auto& entry : std::filesystem::directory_iterator(name, error))
                if (entry.is_regular_file(error)) inFolder.push_back(entry.path());
            std::sort(inFolder.begin(), inFolder.end());
            files.insert(files.end(), inFolder.begin(), inFolder.end());
        } else {
            files.emplace_back(name);
        }
    }

    std::vector<Bytes> seeds;
    long executed = 0;
    for (const auto& path : files) {
        Bytes input;
        if (!ReadFile(path, input)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            continue;
        }
        const auto before = std::chrono::steady_clock::now();
        RunOne(input, options.timeout);
        ++executed;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
        std::fprintf(stderr, "Executed %s in %lld ms\n", path.c_str(), static_cast<long long>(ms.count()));
        seeds.push_back(std::move(input));
    }
    if (seeds.empty()) seeds.emplace_back();

    XorShift rng;
    // Variations only in corpus mode and with a count or a time to stop at.
    const bool vary = corpus && (options.runs >= 0 || options.seconds > 0);
    for (long made = 0; vary && (options.runs < 0 || made < options.runs) && !timeIsUp(); ++made) {
        RunOne(Mutate(seeds[static_cast<size_t>(made) % seeds.size()], rng), options.timeout);
        ++executed;
    }
    std::fprintf(stderr, "stat::number_of_executed_units: %ld\n", executed);
    return 0;
}
