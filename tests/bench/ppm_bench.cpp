// Figures of the PPM codec on a tree of files, coded as the container codes them: each file cut
// into frames of up to 1 MiB, consecutive frames in solid groups of about 32 MB. Every frame is
// decoded again and compared. Prints sizes, bits per byte and speed in and out.
//   ppm_bench ORDER MODEL_MB [GROUP_MB [VERSION]] < list-of-files   (groups of 32 MB, the latest
//   bitstream unless given)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "archiver/Ppm.h"

namespace {

constexpr size_t kFrame = 1 << 20;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ppm_bench ORDER MODEL_MB < list-of-files\n");
        return 2;
    }
    int order = std::atoi(argv[1]);
    uint32_t modelBytes = static_cast<uint32_t>(std::atoi(argv[2])) << 20;
    size_t kGroup = (argc > 3 ? static_cast<size_t>(std::atoi(argv[3])) : 32u) << 20;
    std::vector<std::vector<uint8_t>> frames;
    std::string path;
    size_t raw = 0;
    while (std::getline(std::cin, path)) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t at = 0; at < data.size(); at += kFrame)
            frames.emplace_back(data.begin() + at, data.begin() + std::min(data.size(), at + kFrame));
        raw += data.size();
    }
    int version = argc > 4 ? std::atoi(argv[4]) : uharc::kPpmLatestVersion;
    auto encoder = uharc::MakePpmEncoder(modelBytes, order, version);
    auto decoder = uharc::MakePpmDecoder(modelBytes, order, version);

    // Encode everything first, keeping which frames were stored and where groups start.
    std::vector<std::vector<uint8_t>> packed(frames.size());
    std::vector<bool> stored(frames.size()), groupStart(frames.size());
    size_t packedTotal = 0, inGroup = 0, groups = 0, storedCount = 0;
    bool fresh = true;
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < frames.size(); ++i) {
        if (fresh || inGroup >= kGroup) {
            encoder->Reset();
            groupStart[i] = true;
            inGroup = 0;
            ++groups;
            fresh = false;
        }
        inGroup += frames[i].size();
        if (!encoder->Encode(frames[i].data(), frames[i].size(), packed[i])) {
            stored[i] = true;
            ++storedCount;
            fresh = true;
        }
        packedTotal += stored[i] ? frames[i].size() : packed[i].size();
    }
    auto t1 = std::chrono::steady_clock::now();
    std::vector<uint8_t> out(kFrame);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (groupStart[i])
            decoder->Reset();
        if (stored[i])
            continue; // the next frame starts a new group
        if (!decoder->Decode(packed[i].data(), packed[i].size(), out.data(), frames[i].size()) ||
            !std::equal(frames[i].begin(), frames[i].end(), out.begin())) {
            std::printf("ROUND TRIP FAILED at frame %zu\n", i);
            return 1;
        }
    }
    auto t2 = std::chrono::steady_clock::now();
    double mb = raw / 1e6;
    std::printf("ppm o%d mem %u MB: %zu -> %zu bytes (%.3f bpb, %.2f%%), %zu frames (%zu stored), %zu groups\n",
                order, modelBytes >> 20, raw, packedTotal, 8.0 * packedTotal / raw, 100.0 * packedTotal / raw,
                frames.size(), storedCount, groups);
    std::printf("  encode %.2f MB/s, decode %.2f MB/s (raw MB per second), round trip verified\n",
                mb / Seconds(t1 - t0), mb / Seconds(t2 - t1));
    return 0;
}
