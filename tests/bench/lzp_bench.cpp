// Figures of the LZP codec and the x86 filter (see scripts/bench-lzp.sh, which builds and runs
// this optimised). Reads two lists of files: a mixed tree, coded as consecutive frames of up to
// 1 MiB in groups of about 32 MB with the round trip checked, next to zip -1 and zip -6 on the
// same files (MB/s of processor time, one core); and executables, packed with and without the x86 filter.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archiver/Lz.h"
#include "archiver/Lzp.h"
#include "archiver/X86Filter.h"

namespace {

// Frame size, 1 MiB, also the size of the decode buffer.
constexpr size_t kFrame = 1u << 20;
// A group closes once it holds 32 MiB.
constexpr size_t kGroup = 32u << 20;

// Processor time (user and system) of this process or of its finished children: on a machine
// shared with other work, wall time would measure the others too.
double CpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Blank lines are skipped so no file named "" is read.
std::vector<std::string> ReadList(const char* path) {
    std::vector<std::string> names;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            names.push_back(line);
    return names;
}

// A file that cannot be read gives an empty vector, which adds no frames.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Frame {
    size_t offset, size;
    bool stored = false;
    bool newGroup = false;
    std::vector<uint8_t> packed;
};

// Cuts each file into frames; a group ends once it holds kGroup bytes, or after a stored frame.
void Lzp(const std::vector<std::vector<uint8_t>>& files, uint32_t window) {
    std::vector<uint8_t> all;
    std::vector<Frame> frames;
    // Offsets index the joined buffer; all.size() is taken before this file is appended, so it is
    // the file's start.
    for (const auto& f : files) {
        for (size_t at = 0; at < f.size(); at += kFrame) {
            size_t n = std::min(kFrame, f.size() - at);
            frames.push_back({all.size() + at, n, false, false, {}});
        }
        all.insert(all.end(), f.begin(), f.end());
    }
    auto encoder = uharc::MakeLzpEncoder(window);
    auto decoder = uharc::MakeLzpDecoder(window);
    size_t packedTotal = 0, stored = 0, groupBytes = 0;
    double start = CpuSeconds();
    // No Reset before the first frame: encoder and decoder both start fresh, so the first frame's
    // newGroup may stay false.
    bool reset = false;
    for (Frame& f : frames) {
        // Checked before adding the frame, so with full 1 MiB frames a group holds exactly 32
        // frames and the 33rd starts a new one.
        if (reset || groupBytes >= kGroup) {
            encoder->Reset();
            groupBytes = 0;
            f.newGroup = true;
        }
        reset = false;
        groupBytes += f.size;
        if (!encoder->Encode(all.data() + f.offset, f.size, f.packed)) {
            f.stored = true;
            reset = true; // the encoder is usable again only after Reset
            // A stored frame counts at its raw size.
            packedTotal += f.size;
            stored += f.size;
        } else {
            packedTotal += f.packed.size();
        }
    }
    double encodeSeconds = CpuSeconds() - start;
    std::vector<uint8_t> raw(kFrame);
    bool same = true;
    start = CpuSeconds();
    for (const Frame& f : frames) {
        if (f.newGroup)
            decoder->Reset();
        // Stored frames never reach the decoder; the next frame's newGroup resets it, matching the
        // encoder's Reset.
        if (f.stored)
            continue;
        if (!decoder->Decode(f.packed.data(), f.packed.size(), raw.data(), f.size) ||
            !std::equal(raw.begin(), raw.begin() + static_cast<long>(f.size), all.begin() + static_cast<long>(f.offset)))
            same = false;
    }
    double decodeSeconds = CpuSeconds() - start;
    // Decimal megabytes here.
    double mb = all.size() / 1e6;
    std::printf("%-22s %10zu -> %10zu  %5.1f%%  pack %6.1f MB/s  unpack %6.1f MB/s  (%zu bytes stored)%s\n",
                ("LZP, window " + std::to_string(window >> 20) + " MB").c_str(), all.size(), packedTotal,
                100.0 * packedTotal / all.size(), mb / encodeSeconds, mb / decodeSeconds, stored,
                same ? "" : "  ROUND TRIP FAILED");
}

size_t FileSize(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
}

void Zip(const char* level, const char* list, size_t inBytes) {
    // level + 1 skips the dash: "-1" gives /tmp/lzp_bench_1.zip; removing it first keeps zip from
    // adding to an old archive.
    std::string archive = "/tmp/lzp_bench_" + std::string(level + 1) + ".zip";
    std::remove(archive.c_str());
    double start = CpuSeconds(RUSAGE_CHILDREN);
    // -@ takes the names from standard input, fed from the same list; -X leaves out extra file
    // attributes.
    std::string pack = "zip -q -X " + std::string(level) + " " + archive + " -@ < " + list;
    if (std::system(pack.c_str()) != 0) {
        std::printf("zip %s failed\n", level);
        return;
    }
    double packSeconds = CpuSeconds(RUSAGE_CHILDREN) - start;
    start = CpuSeconds(RUSAGE_CHILDREN);
    std::string test = "unzip -qq -t " + archive + " > /dev/null";
    // The unzip -t test time stands in for the unpacking speed; a failed test is flagged but the
    // size is still printed.
    int tested = std::system(test.c_str());
    double testSeconds = CpuSeconds(RUSAGE_CHILDREN) - start;
    // 0 when the archive cannot be opened.
    size_t size = FileSize(archive.c_str());
    std::printf("zip %-18s %10zu -> %10zu  %5.1f%%  pack %6.1f MB/s  unzip -t %6.1f MB/s%s\n", level, inBytes, size,
                100.0 * size / inBytes, inBytes / 1e6 / packSeconds, inBytes / 1e6 / testSeconds,
                tested == 0 ? "" : "  (unzip -t failed)");
    std::remove(archive.c_str());
}

// Frame-by-frame packed size of one file, filtered or not.
size_t PackedWith(const std::vector<uint8_t>& file, bool filter, bool lzp) {
    // Filters a copy, passing each frame's position in the file to X86Encode.
    std::vector<uint8_t> data = file;
    if (filter) {
        for (size_t at = 0; at < data.size(); at += kFrame)
            uharc::X86Encode(data.data() + at, std::min(kFrame, data.size() - at), at);
    }
    // One 32 MiB LZP encoder carries state from frame to frame, and is reset after a failed frame;
    // ALZ at level 2 codes each frame on its own.
    auto encoder = uharc::MakeLzpEncoder(32u << 20);
    size_t total = 0;
    for (size_t at = 0; at < data.size(); at += kFrame) {
        size_t n = std::min(kFrame, data.size() - at);
        std::vector<uint8_t> out;
        bool ok = lzp ? encoder->Encode(data.data() + at, n, out) : uharc::LzCompress(data.data() + at, n, 2, out);
        if (!ok && lzp)
            encoder->Reset();
        // A frame that failed counts raw.
        total += ok ? out.size() : n;
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: lzp_bench MIXED_LIST EXECUTABLE_LIST\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> files;
    size_t total = 0;
    for (const std::string& name : ReadList(argv[1])) {
        files.push_back(ReadFile(name));
        total += files.back().size();
    }
    std::printf("%zu files, %zu bytes\n", files.size(), total);
    for (uint32_t windowMB : {1u, 4u, 32u})
        Lzp(files, windowMB << 20);
    Zip("-1", argv[1], total);
    Zip("-6", argv[1], total);

    std::printf("\nx86 filter (ALZ effort 2 and LZP, 1 MiB frames):\n");
    std::printf("%-48s %10s %10s %10s %10s %10s\n", "file", "size", "ALZ", "ALZ+x86", "LZP", "LZP+x86");
    // Columns: raw size, ALZ, ALZ+x86, LZP, LZP+x86.
    size_t sums[5] = {};
    for (const std::string& name : ReadList(argv[2])) {
        std::vector<uint8_t> file = ReadFile(name);
        size_t sizes[5] = {file.size(), PackedWith(file, false, false), PackedWith(file, true, false),
                           PackedWith(file, false, true), PackedWith(file, true, true)};
        // Longer names keep their last 45 characters after "...", so the column stays 48 wide.
        std::string shown = name.size() > 48 ? "..." + name.substr(name.size() - 45) : name;
        std::printf("%-48s %10zu %10zu %10zu %10zu %10zu\n", shown.c_str(), sizes[0], sizes[1], sizes[2], sizes[3],
                    sizes[4]);
        for (int i = 0; i < 5; ++i)
            sums[i] += sizes[i];
    }
    std::printf("%-48s %10zu %10zu %10zu %10zu %10zu\n", "total", sums[0], sums[1], sums[2], sums[3], sums[4]);
    return 0;
}
