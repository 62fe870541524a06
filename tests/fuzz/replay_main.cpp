// The fuzz targets' driver in builds without libFuzzer: runs every file of the seed folders (or
// the files named), then deterministic mutations of them until -runs=N inputs have run. The
// mutations (bit flips, boundary bytes, cuts, repeats, splices) are those a fuzzer tries first, so
// a target's invariants see odd inputs in every build, reproducibly. -rss_limit_mb=N fails the run
// once the process's peak resident memory passes N MiB, as libFuzzer's option of that name does,
// so that an input that makes a target take the machine's memory is a finding here too.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace {

using Input = std::vector<uint8_t>;

bool readFile(const std::string &path, Input &out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

void collect(const std::string &path, std::vector<Input> &inputs) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  if (!S_ISDIR(info.st_mode)) {
    Input input;
    if (readFile(path, input)) inputs.push_back(std::move(input));
    return;
  }
  std::vector<std::string> names;
  if (DIR *dir = opendir(path.c_str())) {
    while (const dirent *entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());  // the same order on every machine
  for (const std::string &name : names) collect(path + "/" + name, inputs);
}

// xorshift64: a fixed sequence, so a failing mutation repeats.
uint64_t nextRandom(uint64_t &state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

Input mutate(const std::vector<Input> &seeds, uint64_t &state) {
  Input input = seeds[nextRandom(state) % seeds.size()];
  static const uint8_t kBoundary[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0xA5, 0x63, 0x61};
  const int edits = 1 + int(nextRandom(state) % 4);
  for (int e = 0; e < edits; ++e) {
    const uint64_t r = nextRandom(state);
    const size_t at = input.empty() ? 0 : size_t(nextRandom(state) % input.size());
    switch (r % 6) {
      case 0:
        if (!input.empty()) input[at] ^= uint8_t(1u << (r >> 8) % 8);
        break;
      case 1:
        if (!input.empty()) input[at] = kBoundary[(r >> 8) % sizeof kBoundary];
        break;
      case 2:
        input.resize(at);
        break;
      case 3: {
        const size_t n = std::min<size_t>(input.size() - at, 1 + (r >> 8) % 64);
        Input chunk(input.begin() + long(at), input.begin() + long(at + n));
        input.insert(input.begin() + long(at), chunk.begin(), chunk.end());
        break;
      }
      case 4: {
        const Input &other = seeds[(r >> 8) % seeds.size()];
        input.resize(at);
        input.insert(input.end(), other.begin(), other.end());
        break;
      }
      default:
        if (!input.empty()) input[at] = uint8_t(r >> 16);
        break;
    }
  }
  return input;
}

// The peak resident memory of the process so far, in MiB.
long peakMemoryMiB() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return usage.ru_maxrss / 1024;  // KiB on Linux
}

}  // namespace

int main(int argc, char **argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  long runs = 0, rssLimitMiB = 0;
  std::vector<Input> seeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-runs=", 6) == 0)
      runs = std::atol(argv[i] + 6);
    else if (std::strncmp(argv[i], "-rss_limit_mb=", 14) == 0)
      rssLimitMiB = std::atol(argv[i] + 14);
    else if (argv[i][0] != '-')
      collect(argv[i], seeds);
  }
  if (seeds.empty()) seeds.emplace_back();
  long done = 0;
  auto run = [&](const Input &input) {
    LLVMFuzzerTestOneInput(input.data(), input.size());
    if (rssLimitMiB > 0 && peakMemoryMiB() > rssLimitMiB) {
      std::fprintf(stderr, "replay: input %ld (%zu bytes) took the peak memory to %ld MiB, past -rss_limit_mb=%ld\n",
                   done, input.size(), peakMemoryMiB(), rssLimitMiB);
      std::exit(1);
    }
  };
  for (const Input &seed : seeds) {
    run(seed);
    ++done;
  }
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (; done < runs; ++done) run(mutate(seeds, state));
  std::printf("replay: %ld inputs (%zu seeds), every invariant held\n", done, seeds.size());
  return 0;
}
