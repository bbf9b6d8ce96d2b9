// Figures of the ALZ codec (-m1, -m2, -m3), built optimised (see scripts/bench-lz.sh). Reads a list
// of files, cuts each into frames of up to 1 MiB and codes them in solid groups as the archive
// writer does (its group size for the corpus), for each effort and window asked; checks the
// round trip and prints size, ratio and MB/s of processor time (one core) packing and unpacking.
//   lz_bench LIST [EFFORTS [WINDOW_MB...]]      (EFFORTS like "123", default; window 4)
// LZ_GROUP_MB sets the group size in place of the writer's (to see what restarts cost).
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archiver/Format.h"
#include "archiver/Lz.h"
#include "archiver/X86Filter.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long PeakKB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Frame {
    size_t offset, size;
    bool stored = false;
    bool newGroup = false;
    std::vector<uint8_t> packed;
};

void Run(const std::vector<uint8_t>& all, const std::vector<size_t>& fileSizes, int effort, uint32_t windowLog) {
    uint64_t groupLimit = uharc::GroupBytesFor(static_cast<uint8_t>(windowLog), all.size());
    if (const char* mb = std::getenv("LZ_GROUP_MB"))
        groupLimit = static_cast<uint64_t>(std::atoi(mb)) << 20;
    std::vector<Frame> frames;
    size_t offset = 0;
    for (size_t size : fileSizes) {
        for (size_t at = 0; at < size; at += uharc::kMaxFrameBytes)
            frames.push_back({offset + at, std::min<size_t>(uharc::kMaxFrameBytes, size - at), false, false, {}});
        offset += size;
    }
    auto encoder = uharc::MakeLzEncoder(effort, 1u << windowLog);
    auto decoder = uharc::MakeLzDecoder(1u << windowLog);
    size_t packedTotal = 0, groupBytes = 0, groups = 0;
    double start = CpuSeconds();
    bool reset = true;
    for (Frame& f : frames) {
        if (reset || groupBytes + f.size > groupLimit) {
            encoder->Reset();
            groupBytes = 0;
            f.newGroup = true;
            ++groups;
        }
        reset = false;
        groupBytes += f.size;
        // 9 bytes of frame header each, as in the archive.
        if (!encoder->Encode(all.data() + f.offset, f.size, f.packed)) {
            f.stored = true;
            if (!encoder->Rollback(all.data() + f.offset, f.size))
                reset = true;
            packedTotal += f.size + 9;
        } else {
            packedTotal += f.packed.size() + 9;
        }
    }
    double encodeSeconds = CpuSeconds() - start;
    std::vector<uint8_t> raw(uharc::kMaxFrameBytes);
    bool same = true;
    start = CpuSeconds();
    for (const Frame& f : frames) {
        if (f.newGroup)
            decoder->Reset();
        if (f.stored) {
            decoder->Skip(all.data() + f.offset, f.size);
            continue;
        }
        if (!decoder->Decode(f.packed.data(), f.packed.size(), raw.data(), f.size) ||
            std::memcmp(raw.data(), all.data() + f.offset, f.size) != 0)
            same = false;
    }
    double decodeSeconds = CpuSeconds() - start;
    double mb = all.size() / 1048576.0;
    std::printf("-m%d window %2u MB  %10zu -> %10zu  %6.2f%%  pack %6.2f MB/s  unpack %6.1f MB/s  groups %zu  peak %ld MB%s\n",
                effort, (1u << windowLog) >> 20, all.size(), packedTotal, 100.0 * packedTotal / all.size(),
                mb / encodeSeconds, mb / decodeSeconds, groups, PeakKB() / 1024, same ? "" : "  ROUND TRIP FAILED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lz_bench LIST [EFFORTS [WINDOW_MB...]]\n");
        return 2;
    }
    std::vector<uint8_t> all;
    std::vector<size_t> sizes;
    std::ifstream list(argv[1]);
    for (std::string name; std::getline(list, name);) {
        std::ifstream in(name, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        if (file.empty())
            continue;
        // Programs get the x86 filter, as the archive writer gives them.
        if (uharc::LooksLikeX86Code(file.data(), std::min<size_t>(file.size(), uharc::kMaxFrameBytes)))
            for (size_t at = 0; at < file.size(); at += uharc::kMaxFrameBytes)
                uharc::X86Encode(file.data() + at, std::min<size_t>(uharc::kMaxFrameBytes, file.size() - at), at);
        sizes.push_back(file.size());
        all.insert(all.end(), file.begin(), file.end());
    }
    std::string efforts = argc > 2 ? argv[2] : "123";
    std::vector<uint32_t> logs;
    for (int i = 3; i < argc; ++i) {
        uint32_t mb = static_cast<uint32_t>(std::atoi(argv[i])), log = 20;
        while ((2u << log) <= (mb << 20))
            ++log;
        logs.push_back(log);
    }
    if (logs.empty())
        logs.push_back(22);
    std::printf("%zu files, %zu bytes\n", sizes.size(), all.size());
    for (uint32_t log : logs)
        for (char e : efforts)
            Run(all, sizes, e - '0', log);
    return 0;
}
