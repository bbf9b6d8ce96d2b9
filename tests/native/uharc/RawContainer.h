#pragma once

// Containers put together byte by byte from archiver/FORMAT.md, for the archives no writer of
// ours makes: entries that share, reorder or leave the data area, sizes their frames do not
// carry, damaged headers. Plain (not encrypted) only; from version 5 on the directory is packed,
// offsets not stored.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uharctest {

struct RawEntry {
    std::string name;
    uint8_t kind = 0; // 0 file, 1 folder
    uint8_t method = 0;
    uint8_t filter = 0;
    uint8_t reserved = 0;
    uint32_t attributes = 0x20;
    uint64_t mtime = 133000000000000000ull;
    uint64_t size = 0;
    uint64_t packed = 0;
    uint64_t offset = 0;
    uint32_t crc = 0;
};

class RawContainer {
public:
    static constexpr size_t kHeader = 88;

    explicit RawContainer(uint16_t version = 2) : header(kHeader, 0) {
        const uint8_t magic[8] = {'U', 'H', 'A', 0x1A, 'D', 'R', 'V', 'K'};
        for (size_t i = 0; i < 8; ++i)
            header[i] = magic[i];
        header[8] = static_cast<uint8_t>(version);
        header[16] = '0'; // -m0
    }

    // Appends a stored file's frames (and before version 5 its end frame) to the data area; the
    // entry is returned, not yet listed.
    RawEntry Stored(const std::string& name, const std::string& content) {
        RawEntry e;
        e.name = name;
        e.offset = kHeader + data.size();
        e.size = content.size();
        e.crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
        if (!content.empty()) {
            Put(1, 1);
            Put(content.size(), 4);
            Put(content.size(), 4);
            data.insert(data.end(), content.begin(), content.end());
        }
        if (header[8] < 5) {
            Put(0, 1); // end frame: type, raw and data lengths all 0
            Put(0, 4);
            Put(0, 4);
        }
        e.packed = kHeader + data.size() - e.offset;
        return e;
    }

    static RawEntry Folder(const std::string& name, uint32_t attributes = 0x10) {
        RawEntry e;
        e.name = name;
        e.kind = 1;
        e.attributes = attributes;
        e.offset = kHeader;
        return e;
    }

    // header (its CRC made right for version 2 unless told) | data | directory | trailer
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out = header;
        if (header[8] >= 2 && headerCrcRight)
            PutAt(out, 84, crc32(0, out.data(), 84), 4);
        out.insert(out.end(), data.begin(), data.end());
        std::vector<uint8_t> dir = directory;
        if (dir.empty() && header[8] >= 5)
            dir = Packed();
        bool rows = dir.empty();
        if (rows)
            Append(dir, entries.size(), 4);
        for (const RawEntry& e : rows ? entries : std::vector<RawEntry>{}) {
            Append(dir, e.name.size(), 2);
            dir.insert(dir.end(), e.name.begin(), e.name.end());
            for (uint8_t b : {e.kind, e.method, e.filter, e.reserved})
                dir.push_back(b);
            Append(dir, e.attributes, 4);
            Append(dir, e.mtime, 8);
            Append(dir, e.size, 8);
            Append(dir, e.packed, 8);
            Append(dir, e.offset, 8);
            Append(dir, e.crc, 4);
        }
        uint64_t dirOffset = out.size();
        out.insert(out.end(), dir.begin(), dir.end());
        Append(out, dirOffset, 8);
        Append(out, dir.size(), 8);
        Append(out, crc32(0, dir.data(), static_cast<uInt>(dir.size())), 4);
        Append(out, trailerReserved, 4);
        const uint8_t end[8] = {'U', 'H', 'A', 'E', 'N', 'D', 0x1A, 0x01};
        out.insert(out.end(), end, end + 8);
        return out;
    }

    std::vector<uint8_t> header;
    std::vector<uint8_t> data;
    std::vector<RawEntry> entries;
    // The directory's stored bytes as given, in place of entries' rows (a packed one, version 5).
    std::vector<uint8_t> directory;
    bool headerCrcRight = true;
    uint32_t trailerReserved = 0;

private:
    static void Varint(std::vector<uint8_t>& out, uint64_t v) {
        for (; v >= 0x80; v >>= 7)
            out.push_back(static_cast<uint8_t>(v | 0x80));
        out.push_back(static_cast<uint8_t>(v));
    }
    // Version 5's packed directory of the entries, in one block whose columns are left as they are
    // (names share nothing, times are differences from the entry before).
    std::vector<uint8_t> Packed() const {
        std::vector<uint8_t> columns, out;
        uint64_t rows = 4;
        for (const RawEntry& e : entries)
            rows += 46 + e.name.size();
        for (int field = 0; field < 4; ++field)
            for (const RawEntry& e : entries)
                columns.push_back(field == 0 ? e.kind : field == 1 ? e.method : field == 2 ? e.filter : e.reserved);
        for (const RawEntry& e : entries)
            Varint(columns, e.attributes);
        uint64_t time = 0;
        for (const RawEntry& e : entries) {
            uint64_t d = e.mtime - time;
            Varint(columns, (d << 1) ^ (0 - (d >> 63)));
            time = e.mtime;
        }
        for (const RawEntry& e : entries)
            Varint(columns, e.size);
        for (const RawEntry& e : entries)
            Varint(columns, e.packed);
        for (const RawEntry& e : entries)
            if (e.kind == 0 && e.size != 0)
                Append(columns, e.crc, 4);
        columns.insert(columns.end(), entries.size(), 0);
        for (const RawEntry& e : entries)
            Varint(columns, e.name.size());
        for (const RawEntry& e : entries)
            columns.insert(columns.end(), e.name.begin(), e.name.end());
        Append(out, entries.size(), 4);
        Append(out, rows, 8);
        if (!entries.empty()) {
            Append(out, entries.size(), 4);
            Append(out, columns.size(), 4);
            Append(out, 0, 4);
            out.insert(out.end(), columns.begin(), columns.end());
        }
        return out;
    }
    static void Append(std::vector<uint8_t>& out, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    static void PutAt(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
    void Put(uint64_t value, int bytes) { Append(data, value, bytes); }
};

} // namespace uharctest
