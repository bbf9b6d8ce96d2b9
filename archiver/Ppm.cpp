#include "archiver/Ppm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archiver/Prefetch.h"

namespace uharc {

namespace {

// The arena is cut into 12-byte units: a context takes one, the symbol list of a context with
// n symbols (n/2 rounded up) units. Text (the coded bytes, which lazily created contexts point
// into) grows from the bottom, units from the top; the model restarts when they meet.
constexpr uint32_t kUnitBytes = 12;
constexpr uint32_t kMaxUnits = 128; // 256 symbols
constexpr uint32_t kGapBytes = 16;  // text never reaches the lowest unit
constexpr int kMaxFreq = 124;       // a count above this halves the context's counts
constexpr int kBinaryMaxFreq = 128;
constexpr int kHitStep = 4;
constexpr int kTailBytes = 64;
constexpr int kEscapeStep = 2;
// At a restart the model learns again the latest share (1/part) of the text since the last one,
// at most 1/divisor of the arena; bitstream 1 also stops once half the arena is used.
struct Relearning {
    uint32_t part;
    uint32_t divisor;
    bool halfArena;
};
constexpr Relearning kRelearnFirst{8, 16, true};
constexpr Relearning kRelearnSecond{2, 8, false};

// Binary decisions are coded with 16-bit probabilities, other symbols with their counts
// against totals below 2^16, so that range / total keeps at least 8 bits.
constexpr int kProbBits = 16;
constexpr uint32_t kProbOne = 1u << kProbBits;
constexpr uint32_t kTop = 1u << 24;
constexpr int kBinaryRate = 6;
constexpr int kSeeRate = 6;

constexpr int kBinaryRows = kBinaryMaxFreq;
constexpr int kBinaryCols = 512;
constexpr int kSeeRows = 18;
constexpr int kSeeCols = 16;

struct State {
    uint8_t symbol;
    uint8_t freq;
    uint16_t successorLow;
    uint16_t successorHigh;
    uint32_t Successor() const { return successorLow | (static_cast<uint32_t>(successorHigh) << 16); }
    void SetSuccessor(uint32_t v) {
        successorLow = static_cast<uint16_t>(v);
        successorHigh = static_cast<uint16_t>(v >> 16);
    }
};
static_assert(sizeof(State) == 6, "a state is six bytes");

// A context with one symbol keeps it in place of the count and the list.
struct Context {
    uint8_t lastIndex; // symbols - 1
    uint8_t spare; // keeps the count and the list aligned
    union {
        State one;
        struct {
            uint16_t summFreq; // the symbols' counts plus the escape's
            uint16_t statsLow;
            uint16_t statsHigh;
        } multi;
    } u;
    uint32_t suffix;
};
static_assert(sizeof(Context) == kUnitBytes, "a context is one unit");

uint32_t UnitsFor(uint32_t symbols) { return (symbols + 1) / 2; }

class RangeEncoder {
public:
    explicit RangeEncoder(std::vector<uint8_t>& out) : out_(out) {}

    void Encode(uint32_t cum, uint32_t freq, uint32_t total) {
        uint32_t r = range_ / total;
        low_ += static_cast<uint64_t>(r) * cum;
        range_ = r * freq;
        Normalize();
    }
    void EncodeBit(uint32_t probFirst, bool first) {
        uint32_t bound = (range_ >> kProbBits) * probFirst;
        if (first) {
            range_ = bound;
        } else {
            low_ += bound;
            range_ -= bound;
        }
        Normalize();
    }
    void Flush() {
        for (int i = 0; i < 5; ++i)
            ShiftLow();
    }

private:
    void Normalize() {
        while (range_ < kTop) {
            range_ <<= 8;
            ShiftLow();
        }
    }
    // The first byte out is always 0 (low starts at 0 and can never carry into it): it is
    // left out, and the decoder starts as if it had read it.
    void ShiftLow() {
        if (low_ < 0xFF000000ull || low_ >= (1ull << 32)) {
            uint8_t carry = static_cast<uint8_t>(low_ >> 32);
            uint8_t byte = cache_;
            do {
                if (started_)
                    out_.push_back(static_cast<uint8_t>(byte + carry));
                started_ = true;
                byte = 0xFF;
            } while (--pending_ != 0);
            cache_ = static_cast<uint8_t>(low_ >> 24);
        }
        ++pending_;
        low_ = (low_ & 0x00FFFFFFu) << 8;
    }

    std::vector<uint8_t>& out_;
    uint64_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    uint8_t cache_ = 0;
    uint64_t pending_ = 1;
    bool started_ = false;
};

class RangeDecoder {
public:
    RangeDecoder(const uint8_t* in, size_t size) : in_(in), size_(size) {
        for (int i = 0; i < 4; ++i)
            code_ = (code_ << 8) | Next();
    }
    // The count the next symbol falls on; total or more means a damaged stream.
    uint32_t GetFreq(uint32_t total) {
        step_ = range_ / total;
        return code_ / step_;
    }
    void Decode(uint32_t cum, uint32_t freq) {
        code_ -= step_ * cum;
        range_ = step_ * freq;
        Normalize();
    }
    bool DecodeBit(uint32_t probFirst) {
        uint32_t bound = (range_ >> kProbBits) * probFirst;
        bool first = code_ < bound;
        if (first) {
            range_ = bound;
        } else {
            code_ -= bound;
            range_ -= bound;
        }
        Normalize();
        return first;
    }
    // A sound stream keeps code below range and is read to its end exactly, where the encoder's
    // final low leaves code at zero.
    bool Damaged() const { return overrun_ || code_ >= range_; }
    bool Finished() const { return !overrun_ && pos_ == size_ && code_ == 0; }

private:
    void Normalize() {
        while (range_ < kTop) {
            range_ <<= 8;
            code_ = (code_ << 8) | Next();
        }
    }
    uint8_t Next() {
        if (pos_ < size_)
            return in_[pos_++];
        overrun_ = true;
        return 0;
    }

    const uint8_t* in_;
    size_t size_;
    size_t pos_ = 0;
    uint32_t code_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    uint32_t step_ = 1;
    bool overrun_ = false;
};

struct Tables {
    uint8_t statsBucket[257]; // a suffix's symbol count, for the binary contexts
    uint8_t diffBucket[257];  // symbols left after exclusion, for escape estimation
    Tables() {
        for (int n = 0; n <= 256; ++n) {
            statsBucket[n] = static_cast<uint8_t>(n <= 4 ? std::max(n - 1, 0) : n <= 6 ? 4 : n <= 10 ? 5 : n <= 20 ? 6 : 7);
            int d = std::max(n, 1);
            diffBucket[n] = static_cast<uint8_t>(d <= 12    ? d - 1
                                                 : d <= 16  ? 12
                                                 : d <= 24  ? 13
                                                 : d <= 32  ? 14
                                                 : d <= 64  ? 15
                                                 : d <= 128 ? 16
                                                            : 17);
        }
    }
};
const Tables kTables;

// The model both sides keep; the encoder and decoder differ only in how they code a symbol.
class Model {
public:
    Model(uint32_t modelBytes, int order, int version)
        : version_(version), size_(std::clamp(modelBytes, kPpmMinModelBytes, kPpmMaxModelBytes) / kUnitBytes * kUnitBytes),
          order_(std::clamp(order, kPpmMinOrder, kPpmMaxOrder)), arena_(new uint8_t[size_]),
          chain_(static_cast<size_t>(order_) + 2) {
        base_ = arena_.get();
        ResetAll();
    }

    void ResetAll() {
        for (int row = 0; row < kBinaryRows; ++row)
            for (int col = 0; col < kBinaryCols; ++col)
                binary_[row][col] = static_cast<uint16_t>(kProbOne - kProbOne * 2 / (row + 4));
        for (auto& row : see_)
            std::fill(row, row + kSeeCols, static_cast<uint16_t>(kProbOne * 3 / 10));
        std::memset(mask_, 0, sizeof mask_);
        stamp_ = 0;
        prevByte_ = 0;
        prevSuccess_ = 0;
        runLength_ = 0;
        tailCount_ = 0;
        rebuild_ = false;
        Restart();
    }

    // A stored frame: its last bytes become the context the next coded frame starts from; no
    // count changes and nothing joins the text.
    void SkipBytes(const uint8_t* data, size_t size) {
        size_t from = size > static_cast<size_t>(kTailBytes) ? size - kTailBytes : 0;
        for (size_t i = from; i < size; ++i)
            Remember(data[i]);
        if (size)
            rebuild_ = true;
    }

protected:
    Context* Ctx(uint32_t off) { return reinterpret_cast<Context*>(base_ + off); }
    State* Stats(Context* c) {
        return reinterpret_cast<State*>(base_ + (c->u.multi.statsLow | (static_cast<uint32_t>(c->u.multi.statsHigh) << 16)));
    }
    static void SetStats(Context* c, uint32_t off) {
        c->u.multi.statsLow = static_cast<uint16_t>(off);
        c->u.multi.statsHigh = static_cast<uint16_t>(off >> 16);
    }
    bool IsContext(uint32_t ref) const { return ref >= hiUnit_ && ref < size_; }

    void Remember(uint8_t byte) {
        tail_[tailCount_ % kTailBytes] = byte;
        ++tailCount_;
        prevByte_ = byte;
    }

    // Before coding after stored frames or a restart: the longest context the model has for
    // the last bytes.
    void RebuildIfSkipped() {
        if (!rebuild_)
            return;
        rebuild_ = false;
        uint32_t ctx = root_;
        int order = 0;
        uint32_t count = std::min<uint32_t>(tailCount_, kTailBytes);
        for (uint32_t i = tailCount_ - count; i != tailCount_; ++i) {
            uint8_t byte = tail_[i % kTailBytes];
            for (;;) {
                State* s = Find(ctx, byte);
                if (s && IsContext(s->Successor())) {
                    ctx = s->Successor();
                    order = std::min(order + 1, order_);
                    break;
                }
                uint32_t suffix = Ctx(ctx)->suffix;
                if (!suffix) {
                    ctx = root_;
                    order = 0;
                    break;
                }
                ctx = suffix;
                --order;
            }
        }
        maxCtx_ = ctx;
        maxOrder_ = order;
    }

    void NewStamp() {
        if (++stamp_ == 0) {
            std::memset(mask_, 0, sizeof mask_);
            stamp_ = 1;
        }
    }

    // Arena

    // The arena is full: the model starts afresh and first learns the last stretch of text
    // again (without coding it), so that it does not start from nothing.
    void RestartFull() {
        const Relearning& rule = version_ >= 2 ? kRelearnSecond : kRelearnFirst;
        uint32_t keep = std::min(textPos_ / rule.part, size_ / rule.divisor);
        uint32_t from = textPos_ - keep;
        Restart();
        // The next symbol's context is found again from the last bytes: relearning may stop
        // short of them, and the symbol being added when the arena filled is not in the text.
        rebuild_ = true;
        if (relearning_ || !keep)
            return;
        std::memmove(base_, base_ + from, keep);
        relearning_ = true;
        uint32_t restarts = restarts_;
        // Relearning never goes on past another restart. It learns at most half the text since the
        // last restart, so all the relearning never takes longer than coding the text once more.
        for (uint32_t i = 0;
             i < keep && restarts_ == restarts && (!rule.halfArena || size_ - (hiUnit_ - textPos_) < size_ / 2); ++i)
            Relearn(base_[i]);
        relearning_ = false;
    }

    // Counts a symbol as if it had been coded; the coding tables stay as they are.
    void Relearn(uint8_t symbol) {
        uint32_t off = maxCtx_;
        int order = maxOrder_;
        State* s = Find(off, symbol);
        if (s) {
            Context* c = Ctx(off);
            if (c->lastIndex == 0) {
                if (s->freq < kBinaryMaxFreq)
                    ++s->freq;
            } else {
                s = FirstHit(c, Stats(c), static_cast<int>(s - Stats(c)));
            }
            Update(s, off, order, false);
            return;
        }
        while (!s) {
            off = Ctx(off)->suffix;
            if (!off)
                return;
            --order;
            s = Find(off, symbol);
        }
        s = MaskedHit(Ctx(off), s);
        Update(s, off, order, true);
    }

    void Restart() {
        ++restarts_;
        textPos_ = 0;
        hiUnit_ = size_;
        std::fill(std::begin(free_), std::end(free_), 0u);
        root_ = Alloc(1);
        uint32_t stats = Alloc(kMaxUnits);
        Context* root = Ctx(root_);
        root->lastIndex = 255;
        root->spare = 0;
        root->u.multi.summFreq = 256;
        SetStats(root, stats);
        root->suffix = 0;
        State* st = Stats(root);
        for (int i = 0; i < 256; ++i)
            st[i] = State{static_cast<uint8_t>(i), 1, 0, 0};
        maxCtx_ = root_;
        maxOrder_ = 0;
    }

    uint32_t Alloc(uint32_t units) {
        if (uint32_t off = free_[units]) {
            std::memcpy(&free_[units], base_ + off, 4);
            return off;
        }
        uint32_t bytes = units * kUnitBytes;
        if (hiUnit_ - textPos_ > bytes + kGapBytes) {
            hiUnit_ -= bytes;
            return hiUnit_;
        }
        for (uint32_t larger = units + 1; larger <= kMaxUnits; ++larger) {
            if (uint32_t off = free_[larger]) {
                std::memcpy(&free_[larger], base_ + off, 4);
                Free(off + bytes, larger - units);
                return off;
            }
        }
        return 0;
    }
    void Free(uint32_t off, uint32_t units) {
        std::memcpy(base_ + off, &free_[units], 4);
        free_[units] = off;
    }

    // Statistics

    State* Find(uint32_t ctxOff, uint8_t symbol) {
        Context* c = Ctx(ctxOff);
        if (c->lastIndex == 0)
            return c->u.one.symbol == symbol ? &c->u.one : nullptr;
        State* st = Stats(c);
        for (int i = 0, n = c->lastIndex + 1; i < n; ++i)
            if (st[i].symbol == symbol)
                return &st[i];
        return nullptr;
    }

    uint16_t& BinaryProb(Context* c) {
        const State& s = c->u.one;
        uint32_t suffixSymbols = c->suffix ? Ctx(c->suffix)->lastIndex + 1u : 256u;
        uint32_t run = runLength_ < 2 ? 0 : runLength_ < 8 ? 1 : runLength_ < 32 ? 2 : 3;
        uint32_t col = kTables.statsBucket[suffixSymbols] | (prevSuccess_ << 3) | ((s.symbol >= 0x40) << 4) |
                       ((prevByte_ >= 0x40) << 5) | (run << 6) | ((maxOrder_ >= 5) << 8);
        return binary_[std::min<int>(s.freq, kBinaryRows) - 1][col];
    }
    static void BinaryUpdate(uint16_t& p, bool hit) {
        if (hit)
            p = static_cast<uint16_t>(p + ((kProbOne - p) >> kBinaryRate));
        else
            p = static_cast<uint16_t>(p - (p >> kBinaryRate));
    }

    // The escape's estimate in a context some of whose symbols are excluded.
    uint16_t& SeeProb(Context* c, int symbols, int left, int masked) {
        int suffixSymbols = c->suffix ? Ctx(c->suffix)->lastIndex + 1 : 0;
        bool lowCounts = symbols == 1 ? c->u.one.freq < 3 : c->u.multi.summFreq < 11 * symbols;
        uint32_t col = (left < suffixSymbols - symbols) | (lowCounts << 1) | ((masked > left) << 2) |
                       ((prevByte_ >= 0x40) << 3);
        return see_[kTables.diffBucket[left]][col];
    }
    static uint32_t EscapeFreq(uint32_t p, uint32_t symbolsTotal) {
        uint64_t esc = static_cast<uint64_t>(symbolsTotal) * p / (kProbOne - p);
        return static_cast<uint32_t>(std::clamp<uint64_t>(esc, 1, 0xFFFFu - symbolsTotal));
    }
    static void SeeUpdate(uint16_t& p, bool escaped) {
        if (escaped)
            p = static_cast<uint16_t>(p + ((kProbOne - 64 - p) >> kSeeRate));
        else
            p = static_cast<uint16_t>(p - ((p - 64) >> kSeeRate));
    }

    // The symbol at index i of the first context tried was coded.
    State* FirstHit(Context* c, State* st, int i) {
        st[i].freq = static_cast<uint8_t>(st[i].freq + kHitStep);
        c->u.multi.summFreq = static_cast<uint16_t>(c->u.multi.summFreq + kHitStep);
        if (i > 0 && st[i].freq > st[i - 1].freq) {
            std::swap(st[i], st[i - 1]);
            --i;
        }
        if (st[i].freq > kMaxFreq) {
            uint8_t symbol = st[i].symbol;
            Rescale(c);
            return FindIn(c, symbol);
        }
        return &st[i];
    }
    // A symbol was coded in a context below the first.
    State* MaskedHit(Context* c, State* s) {
        if (c->lastIndex == 0) {
            if (s->freq < kBinaryMaxFreq)
                ++s->freq;
            return s;
        }
        s->freq = static_cast<uint8_t>(s->freq + kHitStep);
        c->u.multi.summFreq = static_cast<uint16_t>(c->u.multi.summFreq + kHitStep);
        if (s->freq > kMaxFreq) {
            uint8_t symbol = s->symbol;
            Rescale(c);
            return FindIn(c, symbol);
        }
        return s;
    }
    State* FindIn(Context* c, uint8_t symbol) {
        return Find(static_cast<uint32_t>(reinterpret_cast<uint8_t*>(c) - base_), symbol);
    }

    // Halves the counts, drops symbols left at zero (never at order 0, where every byte stays
    // codable) and keeps the list sorted by count.
    void Rescale(Context* c) {
        int n = c->lastIndex + 1;
        State* st = Stats(c);
        bool root = c->suffix == 0;
        uint32_t sum = 0;
        for (int i = 0; i < n; ++i)
            sum += st[i].freq;
        uint32_t esc = c->u.multi.summFreq - sum;
        for (int i = 0; i < n; ++i)
            st[i].freq = static_cast<uint8_t>(root ? (st[i].freq + 1) >> 1 : st[i].freq >> 1);
        for (int i = 1; i < n; ++i) {
            State s = st[i];
            int j = i;
            while (j > 0 && st[j - 1].freq < s.freq) {
                st[j] = st[j - 1];
                --j;
            }
            st[j] = s;
        }
        int kept = n;
        while (kept > 1 && st[kept - 1].freq == 0)
            --kept;
        if (st[0].freq == 0)
            st[0].freq = 1;
        sum = 0;
        for (int i = 0; i < kept; ++i)
            sum += st[i].freq;
        esc = root ? 0 : (esc + (n - kept) + 1) / 2;
        uint32_t statsOff = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(st) - base_);
        if (kept == 1) {
            State only = st[0];
            only.freq = static_cast<uint8_t>(std::min<int>((only.freq + 1) / 2, kBinaryMaxFreq));
            Free(statsOff, UnitsFor(n));
            c->lastIndex = 0;
            c->u.one = only;
            return;
        }
        uint32_t oldUnits = UnitsFor(n), newUnits = UnitsFor(kept);
        if (newUnits < oldUnits)
            Free(statsOff + newUnits * kUnitBytes, oldUnits - newUnits);
        c->lastIndex = static_cast<uint8_t>(kept - 1);
        c->u.multi.summFreq = static_cast<uint16_t>(sum + esc);
    }

    // A new context starts with the symbol that followed its string last time, counted from
    // that symbol's standing in the context one order shorter.
    uint8_t InheritedFreq(uint32_t suffixOff, uint8_t symbol) {
        Context* c = Ctx(suffixOff);
        if (c->lastIndex == 0)
            return c->u.one.symbol == symbol ? static_cast<uint8_t>(std::min<int>(c->u.one.freq, 32)) : 1;
        State* s = Find(suffixOff, symbol);
        if (!s)
            return 1;
        uint32_t others = std::max<uint32_t>(c->u.multi.summFreq - s->freq, 1);
        return static_cast<uint8_t>(std::min<uint32_t>(1 + s->freq / others, 32));
    }

    // Makes the context one order above ctxOff for state s, whose successor is still a place in
    // the text, with the contexts below it that are missing too. 0 when the arena is full.
    uint32_t CreateSuccessors(uint32_t ctxOff, State* s) {
        uint8_t symbol = s->symbol;
        int count = 0;
        chain_[count++] = s;
        uint32_t cur = ctxOff, below = 0;
        for (;;) {
            uint32_t suffix = Ctx(cur)->suffix;
            if (!suffix) {
                below = cur;
                break;
            }
            State* t = Find(suffix, symbol);
            if (!t)
                return root_;
            if (IsContext(t->Successor())) {
                below = t->Successor();
                break;
            }
            if (count == static_cast<int>(chain_.size()))
                return root_;
            chain_[count++] = t;
            cur = suffix;
        }
        // The levels made in one go mostly share the position they point to, so the symbol and
        // its count, once found, serve every level above.
        uint32_t lastAt = 0;
        uint8_t freq = 1;
        for (int i = count - 1; i >= 0; --i) {
            State* st = chain_[i];
            uint32_t at = st->Successor();
            if (at == 0 || at >= textPos_)
                return root_;
            uint8_t next = base_[at];
            if (at != lastAt) {
                freq = InheritedFreq(below, next);
                lastAt = at;
            }
            uint32_t off = Alloc(1);
            if (!off)
                return 0;
            Context* nc = Ctx(off);
            nc->lastIndex = 0;
            nc->spare = 0;
            nc->u.one = State{next, freq, 0, 0};
            nc->u.one.SetSuccessor(at + 1);
            nc->suffix = below;
            st->SetSuccessor(off);
            below = off;
        }
        return below;
    }

    // Adds a symbol not yet seen in c; false when the arena is full.
    bool AddSymbol(Context* c, uint8_t symbol, uint32_t foundShare, uint32_t successor) {
        if (c->lastIndex == 0) {
            uint32_t stats = Alloc(1);
            if (!stats)
                return false;
            State old = c->u.one;
            old.freq = static_cast<uint8_t>(std::min<int>(old.freq + old.freq / 2 + 1, 96));
            uint32_t freq = 1 + (foundShare * (old.freq + 2u) >> 14);
            freq = std::min<uint32_t>(freq, 7);
            State* st = reinterpret_cast<State*>(base_ + stats);
            st[0] = old;
            st[1] = State{symbol, static_cast<uint8_t>(freq), 0, 0};
            st[1].SetSuccessor(successor);
            c->lastIndex = 1;
            c->u.multi.summFreq = static_cast<uint16_t>(old.freq + freq + 2);
            SetStats(c, stats);
            return true;
        }
        int n = c->lastIndex + 1;
        if (n == 256)
            return true;
        State* st = Stats(c);
        if (UnitsFor(n + 1) != UnitsFor(n)) {
            uint32_t grown = Alloc(UnitsFor(n + 1));
            if (!grown)
                return false;
            uint32_t old = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(st) - base_);
            std::memcpy(base_ + grown, st, n * sizeof(State));
            Free(old, UnitsFor(n));
            SetStats(c, grown);
            st = Stats(c);
        }
        uint32_t freq = 1 + (foundShare * c->u.multi.summFreq * 3 >> 17);
        freq = std::min<uint32_t>(freq, 7);
        st[n] = State{symbol, static_cast<uint8_t>(freq), 0, 0};
        st[n].SetSuccessor(successor);
        c->lastIndex = static_cast<uint8_t>(n);
        c->u.multi.summFreq = static_cast<uint16_t>(c->u.multi.summFreq + freq + kEscapeStep);
        return true;
    }

    // After symbol s was coded in minOff (of order minOrder): it joins every context above that
    // lacked it, and the context for the next symbol is found or made.
    void Update(State* fs, uint32_t minOff, int minOrder, bool escaped) {
        prevSuccess_ = !escaped;
        runLength_ = escaped ? 0 : std::min<uint32_t>(runLength_ + 1, 255);
        uint8_t symbol = fs->symbol;
        if (hiUnit_ - textPos_ <= kGapBytes) {
            RestartFull();
            return;
        }
        // The found symbol's share of its context, in 1/65536, sets the counts it starts with
        // in the contexts above.
        Context* minCtx = Ctx(minOff);
        uint32_t share = minCtx->lastIndex == 0 ? kProbOne * fs->freq / (fs->freq + 1u)
                                                : kProbOne * fs->freq / (minCtx->u.multi.summFreq + 1u);
        base_[textPos_++] = symbol;
        uint32_t textRef = textPos_;
        uint32_t next = 0;
        int nextOrder = 0;
        uint32_t successor = fs->Successor();
        if (IsContext(successor)) {
            next = successor;
            nextOrder = std::min(minOrder + 1, order_);
        } else if (minOrder < order_) {
            if (successor == 0) {
                fs->SetSuccessor(textRef);
                next = root_;
            } else {
                next = CreateSuccessors(minOff, fs);
                if (!next) {
                    RestartFull();
                    return;
                }
                nextOrder = minOrder + 1;
            }
        } else {
            // At the top order the next context is the successor one order down.
            uint32_t down = minCtx->suffix;
            State* t = down ? Find(down, symbol) : nullptr;
            if (t) {
                uint32_t ts = t->Successor();
                if (IsContext(ts)) {
                    next = ts;
                } else if (ts != 0) {
                    next = CreateSuccessors(down, t);
                    if (!next) {
                        RestartFull();
                        return;
                    }
                }
            }
            if (next && next != root_)
                fs->SetSuccessor(next);
            nextOrder = order_;
        }
        if (!next || next == root_) {
            next = root_;
            nextOrder = 0;
        }
        // The next symbol starts with the next context: fetch it while the contexts above are
        // extended.
        Prefetch(base_ + next);
        int order = maxOrder_;
        for (uint32_t off = maxCtx_; off != minOff && off != 0; off = Ctx(off)->suffix, --order) {
            uint32_t ref = order == order_ && nextOrder == order_ ? next : textRef;
            if (!AddSymbol(Ctx(off), symbol, share, ref)) {
                RestartFull();
                return;
            }
        }
        maxCtx_ = next;
        maxOrder_ = nextOrder;
    }

    int version_;
    uint32_t size_;
    int order_;
    std::unique_ptr<uint8_t[]> arena_;
    uint8_t* base_ = nullptr;
    uint32_t textPos_ = 0;
    uint32_t hiUnit_ = 0;
    uint32_t free_[kMaxUnits + 1] = {};
    uint32_t root_ = 0;
    uint32_t maxCtx_ = 0;
    int maxOrder_ = 0;
    std::vector<State*> chain_;
    uint32_t restarts_ = 0;
    bool relearning_ = false;

    uint8_t mask_[256];
    uint8_t stamp_ = 0;
    uint8_t prevByte_ = 0;
    uint32_t prevSuccess_ = 0;
    uint32_t runLength_ = 0; // symbols coded in a row without an escape
    uint8_t tail_[kTailBytes] = {};
    uint32_t tailCount_ = 0;
    bool rebuild_ = false;
    State* candidates_[256] = {};

    uint16_t binary_[kBinaryRows][kBinaryCols];
    uint16_t see_[kSeeRows][kSeeCols];
};

class PpmEncoder final : public FrameEncoder, private Model {
public:
    PpmEncoder(uint32_t modelBytes, int order, int version) : Model(modelBytes, order, version) {}

    void Reset() override { ResetAll(); }
    void Skip(const uint8_t* data, size_t size) override { SkipBytes(data, size); }

    bool Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
        if (size == 0)
            return false;
        RebuildIfSkipped();
        RangeEncoder rc(out);
        for (size_t i = 0; i < size; ++i) {
            EncodeSymbol(rc, data[i]);
            Remember(data[i]);
            if (out.size() >= size)
                return false;
        }
        rc.Flush();
        return out.size() < size;
    }

private:
    void EncodeSymbol(RangeEncoder& rc, uint8_t symbol) {
        RebuildIfSkipped();
        NewStamp();
        uint32_t off = maxCtx_;
        int order = maxOrder_;
        Context* c = Ctx(off);
        State* found = nullptr;
        int masked = 0;
        if (c->lastIndex == 0) {
            State& s = c->u.one;
            uint16_t& p = BinaryProb(c);
            bool hit = s.symbol == symbol;
            rc.EncodeBit(p, hit);
            BinaryUpdate(p, hit);
            if (hit) {
                if (s.freq < kBinaryMaxFreq)
                    ++s.freq;
                found = &s;
            } else {
                mask_[s.symbol] = stamp_;
                masked = 1;
            }
        } else {
            State* st = Stats(c);
            int n = c->lastIndex + 1;
            uint32_t cum = 0;
            int i = 0;
            for (; i < n && st[i].symbol != symbol; ++i)
                cum += st[i].freq;
            if (i < n) {
                rc.Encode(cum, st[i].freq, c->u.multi.summFreq);
                found = FirstHit(c, st, i);
            } else {
                rc.Encode(cum, c->u.multi.summFreq - cum, c->u.multi.summFreq);
                for (int k = 0; k < n; ++k)
                    mask_[st[k].symbol] = stamp_;
                masked = n;
            }
        }
        bool escaped = !found;
        while (!found) {
            off = c->suffix;
            if (!off)
                return; // unreachable: order 0 holds every byte
            c = Ctx(off);
            --order;
            found = EncodeMasked(rc, c, symbol, masked);
        }
        Update(found, off, order, escaped);
    }

    State* EncodeMasked(RangeEncoder& rc, Context* c, uint8_t symbol, int& masked) {
        int n = c->lastIndex + 1;
        State* st = n == 1 ? &c->u.one : Stats(c);
        uint32_t sum = 0, cum = 0;
        int left = 0;
        State* hit = nullptr;
        for (int i = 0; i < n; ++i) {
            if (mask_[st[i].symbol] == stamp_)
                continue;
            if (st[i].symbol == symbol) {
                hit = &st[i];
                cum = sum;
            }
            sum += st[i].freq;
            candidates_[left++] = &st[i];
        }
        if (left == 0)
            return nullptr;
        uint16_t& p = SeeProb(c, n, left, masked);
        uint32_t esc = c->suffix ? EscapeFreq(p, sum) : 0;
        if (hit) {
            rc.Encode(cum, hit->freq, sum + esc);
            SeeUpdate(p, false);
            return MaskedHit(c, hit);
        }
        rc.Encode(sum, esc, sum + esc);
        SeeUpdate(p, true);
        for (int i = 0; i < left; ++i)
            mask_[candidates_[i]->symbol] = stamp_;
        masked += left;
        return nullptr;
    }
};

class PpmDecoder final : public FrameDecoder, private Model {
public:
    PpmDecoder(uint32_t modelBytes, int order, int version) : Model(modelBytes, order, version) {}

    void Reset() override { ResetAll(); }
    void Skip(const uint8_t* raw, size_t size) override { SkipBytes(raw, size); }

    bool Decode(const uint8_t* packed, size_t packedSize, uint8_t* raw, size_t rawLength) override {
        RebuildIfSkipped();
        RangeDecoder rd(packed, packedSize);
        for (size_t i = 0; i < rawLength; ++i) {
            int symbol = DecodeSymbol(rd);
            if (symbol < 0)
                return false;
            raw[i] = static_cast<uint8_t>(symbol);
            Remember(raw[i]);
        }
        return rd.Finished();
    }

private:
    int DecodeSymbol(RangeDecoder& rd) {
        if (rd.Damaged())
            return -1;
        RebuildIfSkipped();
        NewStamp();
        uint32_t off = maxCtx_;
        int order = maxOrder_;
        Context* c = Ctx(off);
        State* found = nullptr;
        int masked = 0;
        if (c->lastIndex == 0) {
            State& s = c->u.one;
            uint16_t& p = BinaryProb(c);
            bool hit = rd.DecodeBit(p);
            BinaryUpdate(p, hit);
            if (hit) {
                if (s.freq < kBinaryMaxFreq)
                    ++s.freq;
                found = &s;
            } else {
                mask_[s.symbol] = stamp_;
                masked = 1;
            }
        } else {
            State* st = Stats(c);
            int n = c->lastIndex + 1;
            uint32_t total = c->u.multi.summFreq;
            uint32_t count = rd.GetFreq(total);
            if (count >= total)
                return -1;
            uint32_t cum = 0;
            int i = 0;
            for (; i < n && cum + st[i].freq <= count; ++i)
                cum += st[i].freq;
            if (i < n) {
                rd.Decode(cum, st[i].freq);
                found = FirstHit(c, st, i);
            } else {
                rd.Decode(cum, total - cum);
                for (int k = 0; k < n; ++k)
                    mask_[st[k].symbol] = stamp_;
                masked = n;
            }
        }
        bool escaped = !found;
        while (!found) {
            off = c->suffix;
            if (!off)
                return -1;
            c = Ctx(off);
            --order;
            bool sound = true;
            found = DecodeMasked(rd, c, masked, sound);
            if (!sound)
                return -1;
        }
        uint8_t symbol = found->symbol;
        Update(found, off, order, escaped);
        return symbol;
    }

    State* DecodeMasked(RangeDecoder& rd, Context* c, int& masked, bool& sound) {
        int n = c->lastIndex + 1;
        State* st = n == 1 ? &c->u.one : Stats(c);
        uint32_t sum = 0;
        int left = 0;
        for (int i = 0; i < n; ++i) {
            if (mask_[st[i].symbol] == stamp_)
                continue;
            sum += st[i].freq;
            candidates_[left++] = &st[i];
        }
        if (left == 0)
            return nullptr;
        uint16_t& p = SeeProb(c, n, left, masked);
        uint32_t esc = c->suffix ? EscapeFreq(p, sum) : 0;
        uint32_t count = rd.GetFreq(sum + esc);
        if (count >= sum + esc) {
            sound = false;
            return nullptr;
        }
        if (count < sum) {
            uint32_t cum = 0;
            int i = 0;
            while (cum + candidates_[i]->freq <= count)
                cum += candidates_[i++]->freq;
            rd.Decode(cum, candidates_[i]->freq);
            SeeUpdate(p, false);
            return MaskedHit(c, candidates_[i]);
        }
        rd.Decode(sum, esc);
        SeeUpdate(p, true);
        for (int i = 0; i < left; ++i)
            mask_[candidates_[i]->symbol] = stamp_;
        masked += left;
        return nullptr;
    }
};

} // namespace

std::unique_ptr<FrameEncoder> MakePpmEncoder(uint32_t modelBytes, int order, int version) {
    return std::make_unique<PpmEncoder>(modelBytes, order, version);
}

std::unique_ptr<FrameDecoder> MakePpmDecoder(uint32_t modelBytes, int order, int version) {
    return std::make_unique<PpmDecoder>(modelBytes, order, version);
}

} // namespace uharc
