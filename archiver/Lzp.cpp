#include "archiver/Lzp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <queue>
#include <vector>

namespace uharc {

namespace {

// Eight bytes are read at a time, the first in the low end (contexts, match lengths).
static_assert(std::endian::native == std::endian::little);

// Bytes of context that pick a prediction, and the table they are hashed into: small, so that it
// stays in the processor's cache, which matters more for speed than fewer collisions for size.
constexpr int kOrder = 3;
constexpr int kTableBits = 16;
// Each context keeps its latest positions, newest first; a match names the one it follows.
constexpr int kWays = 2;
constexpr size_t kTableSize = (size_t{1} << kTableBits) * kWays;
// The first positions of a group have too little context for a prediction.
constexpr size_t kContextMin = 8;
// Spare bytes after the frame: the decoder's copies and the encoder's compares work 8 bytes at a time.
constexpr size_t kSlack = 32;

// Each block of this many raw bytes has its own code, sent at its start.
constexpr size_t kBlock = size_t{1} << 17;
constexpr int kMaxCodeBits = 12;
// Match lengths (n = length - 1): n < 8 directly, then two slots per power of two with extra bits.
constexpr uint32_t kDirectLengths = 8;
constexpr uint32_t kLengthSlots = 8 + 2 * 23; // enough for n < kLzpMaxFrame
constexpr uint32_t kSymbols = 256 + kWays * kLengthSlots;

uint32_t LengthSlot(uint32_t n, int& extraBits) {
    if (n < kDirectLengths) {
        extraBits = 0;
        return n;
    }
    int top = 31 - std::countl_zero(n);
    extraBits = top - 1;
    return kDirectLengths + 2 * static_cast<uint32_t>(top - 3) + ((n >> (top - 1)) & 1);
}

// Slot to the smallest n it holds and its extra bits.
uint32_t SlotBase(uint32_t slot, int& extraBits) {
    if (slot < kDirectLengths) {
        extraBits = 0;
        return slot;
    }
    int top = static_cast<int>((slot - kDirectLengths) / 2) + 3;
    extraBits = top - 1;
    return (2u | ((slot - kDirectLengths) & 1)) << (top - 1);
}

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The hash of the kOrder bytes before p (p >= kContextMin).
uint32_t ContextHash(const uint8_t* p) {
    uint64_t context = Load64(p - 8) >> (64 - 8 * kOrder);
    return static_cast<uint32_t>((context * 0x9E3779B97F4A7C15ull) >> (64 - kTableBits));
}

// Puts a position (or its byte) first in its context's bucket, the others moving down one.
template <typename T>
void Enter(T* bucket, T value) {
    for (int w = kWays - 1; w > 0; --w)
        bucket[w] = bucket[w - 1];
    bucket[0] = value;
}

// The group's history and the prediction table, the same on both sides. The bytes of the current
// frame follow the history in one buffer; table entries are buffer positions, 0 meaning none.
class History {
public:
    // The encoder also keeps, beside each table entry, the byte found at that position: most
    // predictions fail at their first byte, and this tells so without reaching into the history.
    History(uint32_t windowBytes, bool keepBytes)
        : window_(std::clamp(windowBytes, kLzpMinWindow, kLzpMaxWindow)), table_(new uint32_t[kTableSize]),
          bytes_(keepBytes ? new uint8_t[kTableSize]() : nullptr) {
        Reset();
    }

    void Reset() {
        used_ = 0;
        std::fill(table_.get(), table_.get() + kTableSize, 0u);
    }

    // Makes room for n bytes after the history, dropping history older than the window, and
    // returns their position.
    size_t Extend(size_t n) {
        if (used_ + n + kSlack > capacity_) {
            size_t keep = std::min(used_, static_cast<size_t>(window_));
            size_t drop = used_ - keep;
            if (drop) {
                std::memmove(buffer_.get(), buffer_.get() + drop, keep);
                uint32_t* table = table_.get();
                uint32_t delta = static_cast<uint32_t>(drop);
                for (size_t i = 0; i < kTableSize; ++i)
                    table[i] = table[i] > delta ? table[i] - delta : 0;
                used_ = keep;
            }
            size_t need = used_ + n + kSlack;
            if (need > capacity_) {
                // Grown in steps so that small groups stay small; at most the window and half of it more.
                size_t target = std::max(need, std::min(capacity_ * 2, window_ + window_ / 2 + kSlack));
                std::unique_ptr<uint8_t[]> grown(new uint8_t[target]());
                if (used_)
                    std::memcpy(grown.get(), buffer_.get(), used_);
                buffer_ = std::move(grown);
                capacity_ = target;
            }
        }
        return used_;
    }
    void Commit(size_t n) { used_ += n; }

    // Enters every position of [from, to) into the table.
    void Index(size_t from, size_t to) {
        const uint8_t* d = buffer_.get();
        uint32_t* table = table_.get();
        uint8_t* bytes = bytes_.get();
        for (size_t p = std::max(from, kContextMin); p < to; ++p) {
            size_t bucket = ContextHash(d + p) * kWays;
            Enter(table + bucket, static_cast<uint32_t>(p));
            if (bytes)
                Enter(bytes + bucket, d[p]);
        }
    }

    uint8_t* Data() { return buffer_.get(); }
    uint32_t* Table() { return table_.get(); }
    uint8_t* Bytes() { return bytes_.get(); }
    uint32_t Window() const { return window_; }

private:
    uint32_t window_;
    std::unique_ptr<uint32_t[]> table_;
    std::unique_ptr<uint8_t[]> bytes_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

// Huffman code lengths (at most kMaxCodeBits) for the given counts; unused symbols get 0.
void BuildLengths(const uint32_t* counts, uint8_t* lengths) {
    std::vector<uint32_t> scaled(counts, counts + kSymbols);
    for (;;) {
        std::fill(lengths, lengths + kSymbols, 0);
        // Nodes: leaves 0..kSymbols-1, then inner nodes; parent links give the depths.
        std::vector<int> parent(2 * kSymbols, -1);
        using Item = std::pair<uint64_t, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
        for (uint32_t s = 0; s < kSymbols; ++s)
            if (scaled[s])
                queue.push({scaled[s], static_cast<int>(s)});
        if (queue.size() == 1) {
            lengths[queue.top().second] = 1;
            return;
        }
        int next = kSymbols;
        while (queue.size() > 1) {
            Item a = queue.top();
            queue.pop();
            Item b = queue.top();
            queue.pop();
            parent[a.second] = next;
            parent[b.second] = next;
            queue.push({a.first + b.first, next++});
        }
        int longest = 0;
        for (uint32_t s = 0; s < kSymbols; ++s) {
            if (!scaled[s])
                continue;
            int depth = 0;
            for (int n = static_cast<int>(s); parent[n] >= 0; n = parent[n])
                ++depth;
            lengths[s] = static_cast<uint8_t>(depth);
            longest = std::max(longest, depth);
        }
        if (longest <= kMaxCodeBits)
            return;
        for (auto& c : scaled)
            if (c)
                c = (c + 1) / 2;
    }
}

// Canonical codes, bit-reversed since the stream is written from the low bit up.
void BuildCodes(const uint8_t* lengths, uint16_t* codes) {
    uint32_t count[kMaxCodeBits + 1] = {};
    for (uint32_t s = 0; s < kSymbols; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    uint32_t next[kMaxCodeBits + 2] = {};
    for (int len = 1; len <= kMaxCodeBits; ++len)
        next[len + 1] = (next[len] + count[len]) << 1;
    for (uint32_t s = 0; s < kSymbols; ++s) {
        int len = lengths[s];
        if (!len)
            continue;
        uint32_t code = next[len]++;
        uint32_t reversed = 0;
        for (int i = 0; i < len; ++i)
            reversed |= ((code >> i) & 1) << (len - 1 - i);
        codes[s] = static_cast<uint16_t>(reversed);
    }
}

// Code lengths are sent as 4-bit items: 0-12 a length, 13 a run of 3-10 zeros (3 more bits),
// 14 a run of 11-138 zeros (7 more bits), 15 the previous length again 3-6 times (2 more bits).
constexpr uint32_t kRunShort = 13, kRunLong = 14, kRepeat = 15;

// Writes from the low bit up. Whole bytes go out after each Put, eight at a time into the
// spare room past the limit, so a Put may hold up to 56 bits.
class BitWriter {
public:
    BitWriter(std::vector<uint8_t>& out, size_t limit) : out_(out), limit_(limit) { out_.resize(limit + 8); }
    void Put(uint64_t bits, int count) {
        acc_ |= bits << count_;
        count_ += count;
        if (size_ <= limit_)
            std::memcpy(out_.data() + size_, &acc_, 8);
        int bytes = count_ >> 3;
        size_ += static_cast<size_t>(bytes);
        acc_ >>= 8 * bytes;
        count_ &= 7;
    }
    void Finish() {
        Put(0, 7);
        out_.resize(std::min(size_, limit_));
    }
    bool Overflowed() const { return size_ > limit_; }

private:
    std::vector<uint8_t>& out_;
    size_t limit_;
    size_t size_ = 0;
    uint64_t acc_ = 0;
    int count_ = 0;
};

void WriteLengths(BitWriter& bits, const uint8_t* lengths) {
    uint32_t s = 0;
    while (s < kSymbols) {
        uint32_t len = lengths[s];
        uint32_t run = 1;
        while (s + run < kSymbols && lengths[s + run] == len)
            ++run;
        if (len == 0 && run >= 11) {
            run = std::min<uint32_t>(run, 138);
            bits.Put(kRunLong | ((run - 11) << 4), 11);
        } else if (len == 0 && run >= 3) {
            bits.Put(kRunShort | ((run - 3) << 4), 7);
        } else if (len != 0 && s > 0 && lengths[s - 1] == len && run >= 3) {
            run = std::min<uint32_t>(run, 6);
            bits.Put(kRepeat | ((run - 3) << 4), 6);
        } else {
            bits.Put(len, 4);
            run = 1;
        }
        s += run;
    }
}

class LzpEncoder final : public FrameEncoder {
public:
    explicit LzpEncoder(uint32_t windowBytes) : history_(windowBytes, true) {
        symbols_.resize(kBlock);
        extras_.resize(kBlock);
    }

    void Reset() override { history_.Reset(); }

    void Skip(const uint8_t* data, size_t size) override {
        size_t start = history_.Extend(size);
        std::memcpy(history_.Data() + start, data, size);
        history_.Commit(size);
        history_.Index(start, start + size);
    }

    bool Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
        if (size == 0 || size > kLzpMaxFrame)
            return false;
        size_t start = history_.Extend(size);
        uint8_t* d = history_.Data();
        std::memcpy(d + start, data, size);
        history_.Commit(size);
        size_t end = start + size;
        BitWriter bits(out, size - 1);
        size_t pos = start;
        while (pos < end) {
            size_t blockEnd = std::min(end, start + ((pos - start) / kBlock + 1) * kBlock);
            size_t tokens = 0;
            pos = Tokenize(pos, blockEnd, end, tokens);
            WriteBlock(bits, tokens);
            if (bits.Overflowed())
                return false;
        }
        bits.Finish();
        return !bits.Overflowed();
    }

private:
    // Cuts [pos, blockEnd) into literals and matches (the last may run on to end); returns
    // where the next token starts.
    size_t Tokenize(size_t pos, size_t blockEnd, size_t end, size_t& tokens) {
        const uint8_t* d = history_.Data();
        uint32_t* table = history_.Table();
        uint8_t* bytes = history_.Bytes();
        const size_t window = history_.Window();
        size_t extraCount = 0;
        while (pos < blockEnd) {
            if (pos >= kContextMin) {
                size_t index = ContextHash(d + pos) * kWays;
                uint32_t* bucket = table + index;
                uint8_t* predicted = bytes + index;
                size_t len = 0, way = 0;
                for (int w = 0; w < kWays; ++w) {
                    size_t candidate = bucket[w];
                    if (predicted[w] == d[pos] && candidate && pos - candidate <= window) {
                        size_t l = MatchLength(d, candidate, pos, end);
                        if (l > len) {
                            len = l;
                            way = static_cast<size_t>(w);
                        }
                    }
                }
                Enter(bucket, static_cast<uint32_t>(pos));
                Enter(predicted, d[pos]);
                if (len) {
                    int extraBits;
                    uint32_t n = static_cast<uint32_t>(len - 1);
                    uint32_t lengthSlot = LengthSlot(n, extraBits);
                    symbols_[tokens++] = static_cast<uint16_t>(256 + way * kLengthSlots + lengthSlot);
                    if (extraBits)
                        extras_[extraCount++] = n & ((1u << extraBits) - 1);
                    pos += len;
                    continue;
                }
            }
            symbols_[tokens++] = d[pos++];
        }
        return pos;
    }

    static size_t MatchLength(const uint8_t* d, size_t from, size_t pos, size_t end) {
        size_t len = 0;
        size_t avail = end - pos;
        while (len + 8 <= avail) {
            uint64_t diff = Load64(d + from + len) ^ Load64(d + pos + len);
            if (diff)
                return len + static_cast<size_t>(std::countr_zero(diff) >> 3);
            len += 8;
        }
        while (len < avail && d[from + len] == d[pos + len])
            ++len;
        return len;
    }

    void WriteBlock(BitWriter& bits, size_t tokens) {
        uint32_t counts[kSymbols] = {};
        for (size_t i = 0; i < tokens; ++i)
            ++counts[symbols_[i]];
        uint8_t lengths[kSymbols];
        uint16_t codes[kSymbols] = {};
        BuildLengths(counts, lengths);
        BuildCodes(lengths, codes);
        WriteLengths(bits, lengths);
        // Per symbol: its code, its length and how many extra bits follow it.
        uint32_t put[kSymbols];
        for (uint32_t s = 0; s < kSymbols; ++s) {
            int extraBits = 0;
            if (s >= 256)
                SlotBase((s - 256) % kLengthSlots, extraBits);
            put[s] = codes[s] | (uint32_t{lengths[s]} << 16) | (static_cast<uint32_t>(extraBits) << 24);
        }
        size_t extra = 0;
        for (size_t i = 0; i < tokens; ++i) {
            uint32_t p = put[symbols_[i]];
            uint64_t value = p & 0xFFFF;
            int count = static_cast<int>((p >> 16) & 0xFF);
            if (p >> 24) {
                value |= uint64_t{extras_[extra++]} << count;
                count += static_cast<int>(p >> 24);
            }
            bits.Put(value, count);
        }
    }

    History history_;
    std::vector<uint16_t> symbols_;
    std::vector<uint32_t> extras_;
};

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : begin_(data), p_(data), end_(data + size) {}
    // At least 56 bits ready afterwards; past the end the stream reads as zeros.
    void Refill() {
        if (end_ - p_ >= 8) {
            acc_ |= Load64(p_) << count_;
            p_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        while (count_ <= 56) {
            uint64_t byte = 0;
            if (p_ < end_)
                byte = *p_++;
            else
                ++virtualBytes_;
            acc_ |= byte << count_;
            count_ += 8;
        }
    }
    uint32_t Peek(int count) const { return static_cast<uint32_t>(acc_ & ((uint64_t{1} << count) - 1)); }
    void Drop(int count) {
        acc_ >>= count;
        count_ -= count;
    }
    uint32_t Get(int count) {
        uint32_t v = Peek(count);
        Drop(count);
        return v;
    }
    bool Overrun() const { return virtualBytes_ * 8 > static_cast<size_t>(count_); }
    // Whether the stream ended exactly here: no bytes left over, the last byte's spare bits zero.
    bool EndsHere() {
        Refill();
        size_t loadedBits = (static_cast<size_t>(p_ - begin_) + virtualBytes_) * 8;
        size_t consumed = loadedBits - static_cast<size_t>(count_);
        size_t total = static_cast<size_t>(end_ - begin_) * 8;
        if (consumed > total || total - consumed >= 8)
            return false;
        return Peek(static_cast<int>(total - consumed)) == 0;
    }

private:
    const uint8_t* begin_;
    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t acc_ = 0;
    int count_ = 0;
    size_t virtualBytes_ = 0;
};

// Reads a block's code and fills the lookup table (entries: symbol << 4 | length, 0 = no code).
bool ReadCode(BitReader& bits, uint16_t* lookup) {
    uint8_t lengths[kSymbols];
    uint32_t s = 0;
    while (s < kSymbols) {
        bits.Refill();
        uint32_t item = bits.Get(4);
        uint32_t run = 1, value = item;
        if (item == kRunShort) {
            run = 3 + bits.Get(3);
            value = 0;
        } else if (item == kRunLong) {
            run = 11 + bits.Get(7);
            value = 0;
        } else if (item == kRepeat) {
            if (s == 0 || lengths[s - 1] == 0)
                return false;
            run = 3 + bits.Get(2);
            value = lengths[s - 1];
        }
        if (run > kSymbols - s)
            return false;
        std::fill(lengths + s, lengths + s + run, static_cast<uint8_t>(value));
        s += run;
    }
    if (bits.Overrun())
        return false;
    uint32_t kraft = 0, used = 0;
    for (uint32_t i = 0; i < kSymbols; ++i) {
        if (lengths[i]) {
            kraft += 1u << (kMaxCodeBits - lengths[i]);
            ++used;
        }
    }
    if (used == 0 || kraft > (1u << kMaxCodeBits))
        return false;
    uint16_t codes[kSymbols] = {};
    BuildCodes(lengths, codes);
    std::fill(lookup, lookup + (1u << kMaxCodeBits), 0);
    for (uint32_t i = 0; i < kSymbols; ++i) {
        int len = lengths[i];
        if (!len)
            continue;
        uint16_t entry = static_cast<uint16_t>((i << 4) | static_cast<uint32_t>(len));
        for (uint32_t fill = codes[i]; fill < (1u << kMaxCodeBits); fill += 1u << len)
            lookup[fill] = entry;
    }
    return true;
}

class LzpDecoder final : public FrameDecoder {
public:
    explicit LzpDecoder(uint32_t windowBytes) : history_(windowBytes, false) {}

    void Reset() override { history_.Reset(); }

    void Skip(const uint8_t* raw, size_t size) override {
        size_t start = history_.Extend(size);
        std::memcpy(history_.Data() + start, raw, size);
        history_.Commit(size);
        history_.Index(start, start + size);
    }

    bool Decode(const uint8_t* packed, size_t packedSize, uint8_t* raw, size_t rawLength) override {
        if (rawLength == 0 || rawLength > kLzpMaxFrame)
            return false;
        size_t start = history_.Extend(rawLength);
        if (!DecodeInto(packed, packedSize, start, start + rawLength))
            return false;
        std::memcpy(raw, history_.Data() + start, rawLength);
        history_.Commit(rawLength);
        return true;
    }

private:
    bool DecodeInto(const uint8_t* packed, size_t packedSize, size_t start, size_t end) {
        uint8_t* d = history_.Data();
        uint32_t* table = history_.Table();
        const size_t window = history_.Window();
        BitReader bits(packed, packedSize);
        size_t pos = start;
        while (pos < end) {
            size_t blockEnd = std::min(end, start + ((pos - start) / kBlock + 1) * kBlock);
            if (!ReadCode(bits, lookup_))
                return false;
            while (pos < blockEnd) {
                bits.Refill();
                uint32_t entry = lookup_[bits.Peek(kMaxCodeBits)];
                if (!entry)
                    return false;
                bits.Drop(static_cast<int>(entry & 15));
                uint32_t symbol = entry >> 4;
                uint32_t candidates[kWays] = {};
                if (pos >= kContextMin) {
                    uint32_t* bucket = table + ContextHash(d + pos) * kWays;
                    std::copy(bucket, bucket + kWays, candidates);
                    Enter(bucket, static_cast<uint32_t>(pos));
                }
                if (symbol < 256) {
                    d[pos++] = static_cast<uint8_t>(symbol);
                    continue;
                }
                size_t candidate = candidates[(symbol - 256) / kLengthSlots];
                if (!candidate || pos - candidate > window)
                    return false;
                int extraBits;
                uint32_t n = SlotBase((symbol - 256) % kLengthSlots, extraBits);
                if (extraBits)
                    n += bits.Get(extraBits);
                size_t len = size_t{n} + 1;
                if (len > end - pos)
                    return false;
                Copy(d, candidate, pos, len);
                pos += len;
            }
            if (bits.Overrun())
                return false;
        }
        return bits.EndsHere();
    }

    // Copies forward, so that a prediction overlapping its own output repeats it. Up to 7
    // bytes past the copy may be written; the buffer's slack holds them.
    static void Copy(uint8_t* d, size_t from, size_t to, size_t len) {
        if (to - from >= 8) {
            for (size_t i = 0; i < len; i += 8) {
                uint64_t v = Load64(d + from + i);
                std::memcpy(d + to + i, &v, 8);
            }
        } else {
            for (size_t i = 0; i < len; ++i)
                d[to + i] = d[from + i];
        }
    }

    History history_;
    uint16_t lookup_[1u << kMaxCodeBits];
};

} // namespace

std::unique_ptr<FrameEncoder> MakeLzpEncoder(uint32_t windowBytes) {
    return std::make_unique<LzpEncoder>(windowBytes);
}

std::unique_ptr<FrameDecoder> MakeLzpDecoder(uint32_t windowBytes) {
    return std::make_unique<LzpDecoder>(windowBytes);
}

} // namespace uharc
