#include "archiver/Lz.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace uharc {

// Match lengths are found from the lowest differing byte of a word.
static_assert(std::endian::native == std::endian::little);

namespace {

// Probabilities are 11-bit estimates that a bit is 0, moved 1/32 of the way on each bit.
constexpr int kProbBits = 11;
constexpr uint32_t kProbOne = 1u << kProbBits;
constexpr int kMoveBits = 5;
constexpr uint32_t kTop = 1u << 24;
using Prob = uint16_t;

constexpr uint32_t kMinMatch = 2;
constexpr int kPosStates = 4;
constexpr int kLiteralContexts = 8; // the previous byte's top 3 bits
constexpr int kLenStates = 4;
constexpr int kSlotBits = 6;
constexpr uint32_t kFirstDirectSlot = 14;
constexpr int kAlignBits = 4;

// The state is the kind of the last two packets.
enum Kind : uint32_t { kLiteral = 0, kMatch = 1, kRep = 2, kShortRep = 3 };
constexpr int kStates = 16;
uint32_t NextState(uint32_t state, Kind kind) { return ((state & 3) << 2) | kind; }
// Right after a match the next byte most likely differs from the one the match would give next:
// such a literal is coded against that byte.
bool AfterMatch(uint32_t state) { return (state & 3) != kLiteral; }

template <size_t N>
void Reset(Prob (&probs)[N]) {
    std::fill(probs, probs + N, static_cast<Prob>(kProbOne / 2));
}
template <size_t N, size_t M>
void Reset(Prob (&probs)[N][M]) {
    for (auto& row : probs)
        Reset(row);
}

struct LenModel {
    Prob choice[1];
    Prob choice2[1];
    Prob low[kPosStates][8];
    Prob mid[kPosStates][8];
    Prob high[256];
    void Init() {
        Reset(choice);
        Reset(choice2);
        Reset(low);
        Reset(mid);
        Reset(high);
    }
};

struct Model {
    Prob isMatch[kStates][kPosStates];
    Prob isRep[kStates];
    Prob isRep0[kStates];
    Prob isRep1[kStates];
    Prob isRep2[kStates];
    Prob isRep0Long[kStates][kPosStates];
    Prob literal[kLiteralContexts][0x300];
    LenModel len;
    LenModel repLen;
    Prob slot[kLenStates][1 << kSlotBits];
    Prob footer[kFirstDirectSlot][32];
    Prob align[1 << kAlignBits];
    void Init() {
        Reset(isMatch);
        Reset(isRep);
        Reset(isRep0);
        Reset(isRep1);
        Reset(isRep2);
        Reset(isRep0Long);
        Reset(literal);
        len.Init();
        repLen.Init();
        Reset(slot);
        Reset(footer);
        Reset(align);
    }
};

uint32_t LenState(uint32_t len) { return std::min<uint32_t>(len - kMinMatch, kLenStates - 1); }

// Distance d (0 = the byte before) to slot: 0-3 as they are, then two slots per power of two.
uint32_t SlotOf(uint32_t d) {
    if (d < 4)
        return d;
    uint32_t top = static_cast<uint32_t>(std::bit_width(d)) - 1;
    return 2 * top + ((d >> (top - 1)) & 1);
}

// Encoder

class RangeEncoder {
public:
    RangeEncoder(std::vector<uint8_t>& out, size_t limit) : out_(out), limit_(limit) {}

    void Bit(Prob& p, uint32_t bit) {
        uint32_t bound = (range_ >> kProbBits) * p;
        if (!bit) {
            range_ = bound;
            p = static_cast<Prob>(p + ((kProbOne - p) >> kMoveBits));
        } else {
            low_ += bound;
            range_ -= bound;
            p = static_cast<Prob>(p - (p >> kMoveBits));
        }
        while (range_ < kTop) {
            range_ <<= 8;
            ShiftLow();
        }
    }
    void Direct(uint32_t value, int bits) {
        while (bits--) {
            range_ >>= 1;
            if ((value >> bits) & 1)
                low_ += range_;
            while (range_ < kTop) {
                range_ <<= 8;
                ShiftLow();
            }
        }
    }
    void Tree(Prob* probs, int bits, uint32_t value) {
        uint32_t m = 1;
        while (bits--) {
            uint32_t bit = (value >> bits) & 1;
            Bit(probs[m], bit);
            m = (m << 1) | bit;
        }
    }
    void ReverseTree(Prob* probs, int bits, uint32_t value) {
        uint32_t m = 1;
        for (int i = 0; i < bits; ++i) {
            uint32_t bit = (value >> i) & 1;
            Bit(probs[m], bit);
            m = (m << 1) | bit;
        }
    }
    void Flush() {
        for (int i = 0; i < 5; ++i)
            ShiftLow();
    }
    bool Overflowed() const { return overflow_; }

private:
    // low_ carries into bytes already given out; a run of 0xFF bytes is held back until the carry is known.
    void ShiftLow() {
        if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            uint8_t carry = static_cast<uint8_t>(low_ >> 32);
            uint8_t byte = cache_;
            do {
                Put(static_cast<uint8_t>(byte + carry));
                byte = 0xFF;
            } while (--pending_ != 0);
            cache_ = static_cast<uint8_t>(low_ >> 24);
        }
        ++pending_;
        low_ = (low_ & 0x00FFFFFFu) << 8;
    }
    void Put(uint8_t byte) {
        if (out_.size() >= limit_)
            overflow_ = true;
        else
            out_.push_back(byte);
    }

    std::vector<uint8_t>& out_;
    size_t limit_;
    bool overflow_ = false;
    uint64_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    uint8_t cache_ = 0;
    uint64_t pending_ = 1;
};

// Cost of coding a bit, in 1/16 bits, from a table over the probability's top 7 bits.
struct PriceTable {
    uint32_t price[kProbOne >> 4];
    PriceTable() {
        for (uint32_t i = 0; i < (kProbOne >> 4); ++i) {
            double p = (i * 16.0 + 8.0) / kProbOne;
            price[i] = static_cast<uint32_t>(-std::log2(p) * 16.0 + 0.5);
        }
    }
};
// Built before main, so that the parser's inner loop reads it without a guard.
const PriceTable kPrices;
uint32_t BitPrice(Prob p, uint32_t bit) {
    return kPrices.price[(bit ? kProbOne - p : p) >> 4];
}

struct Effort {
    uint32_t depth; // hash chain links or tree nodes followed
    uint32_t nice;  // a match this long is taken at once
    int lookahead;  // later starts tried before a match is taken
    bool optimal;   // price-based parsing over blocks instead of lazy steps
    bool tree;      // binary tree match finder instead of hash chains
    uint32_t reach; // hash chains: how far back they go, at most (the window's start at the most)
};

// -m1 chains reach 512 KB back: links and bytes stay in the processor's caches, which makes it
// about three times faster than following them over 4 MB, for 1% or less in size.
Effort EffortOf(int level) {
    switch (level) {
    case 1:
        return {12, 64, 1, false, false, 512u << 10};
    case 2:
        return {8, 32, 0, true, true, 0};
    default:
        return {32, 64, 0, true, true, 0};
    }
}

struct Found {
    uint32_t len = 0;
    uint32_t dist = 0; // 0 = the byte before
};

class Encoder final : public FrameEncoder {
public:
    Encoder(int effort, uint32_t window)
        : effort_(EffortOf(effort)), window_(window), capacity_(window + std::max<size_t>(kMaxFrameBytes, window / 4)),
          buffer_(new uint8_t[capacity_]), head_(new uint32_t[size_t{1} << hashBits_]) {
        if (effort_.tree) {
            // The tree holds every position of the window, each with two links.
            while (chainSize_ < window)
                chainSize_ <<= 1;
            chain_.reset(new uint32_t[2 * chainSize_]);
        } else {
            while (chainSize_ < std::min(window, effort_.reach))
                chainSize_ <<= 1;
            chain_.reset(new uint32_t[chainSize_]);
        }
        model_ = std::make_unique<Model>();
        saved_ = std::make_unique<Model>();
        Reset();
    }

    void Reset() override {
        model_->Init();
        state_ = 0;
        std::fill(reps_, reps_ + 4, 0u);
        std::fill(head_.get(), head_.get() + (size_t{1} << hashBits_), 0u);
        base_ = n_ = inserted_ = 0;
        pricesValid_ = false;
        d_ = buffer_.get();
    }

    bool Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
        // Group positions are kept in 32 bits; the writer's groups stay far below this.
        if (size == 0 || size > kMaxFrameBytes || n_ + size >= 0x7FFF0000u)
            return false;
        *saved_ = *model_;
        savedState_ = state_;
        std::copy(reps_, reps_ + 4, savedReps_);
        size_t pos = Append(data, size);
        // The last bytes of the previous frame could not be hashed before this one came.
        for (size_t p = inserted_; p < pos; ++p)
            Insert(p);
        queueStart_ = pos;
        queueSize_ = 0;
        RangeEncoder rc(out, size - 1);
        rc_ = &rc;
        while (pos < n_) {
            if (effort_.optimal) {
                pos += OptimalBlock(pos);
            } else {
                pos += Step(pos);
                Drop(pos);
            }
            if (rc.Overflowed())
                return false;
        }
        rc.Flush();
        rc_ = nullptr;
        return !rc.Overflowed() && out.size() < size;
    }

    void Skip(const uint8_t* data, size_t size) override {
        Append(data, size);
        inserted_ = n_; // stored bytes are not worth searching
    }

    bool Rollback(const uint8_t*, size_t) override {
        // The frame is already in the window; only the statistics go back.
        *model_ = *saved_;
        state_ = savedState_;
        std::copy(savedReps_, savedReps_ + 4, reps_);
        inserted_ = n_;
        pricesValid_ = false;
        return true;
    }

private:
    // Adds a frame behind the window, first dropping what lies beyond the window when there is
    // no room; returns the frame's first position.
    size_t Append(const uint8_t* data, size_t size) {
        if (n_ - base_ + size > capacity_) {
            size_t keep = std::min<size_t>(window_, n_ - base_);
            std::memmove(buffer_.get(), buffer_.get() + (n_ - base_ - keep), keep);
            base_ = n_ - keep;
        }
        std::memcpy(buffer_.get() + (n_ - base_), data, size);
        // Positions are the group's: d_[p] is the byte at group position p.
        d_ = buffer_.get() - base_;
        size_t pos = n_;
        n_ += size;
        return pos;
    }
    uint32_t Hash(size_t p) const {
        uint32_t v;
        std::memcpy(&v, d_ + p, 4);
        return (v * 2654435761u) >> (32 - hashBits_);
    }
    // Links position p into its chain or tree; positions must come in order.
    void Insert(size_t p) {
        if (p + 4 > n_)
            return;
        if (effort_.tree) {
            TreeSearch(p, nullptr);
            return;
        }
        uint32_t h = Hash(p);
        chain_[p & (chainSize_ - 1)] = head_[h];
        head_[h] = static_cast<uint32_t>(p + 1);
        inserted_ = p + 1;
    }
    uint32_t MatchLen(size_t from, size_t p, uint32_t avail) const {
        uint32_t len = 0;
        // Eight bytes a compare; the first differing byte is the lowest set one of the xor.
        while (len + 8 <= avail) {
            uint64_t a, b;
            std::memcpy(&a, d_ + from + len, 8);
            std::memcpy(&b, d_ + p + len, 8);
            if (uint64_t x = a ^ b)
                return len + static_cast<uint32_t>(std::countr_zero(x) >> 3);
            len += 8;
        }
        while (len < avail && d_[from + len] == d_[p + len])
            ++len;
        return len;
    }
    // The longest match at p (the nearest of that length) for the greedy and lazy parsers.
    Found Search(size_t p) {
        Found best;
        SearchAll(p, pairs_);
        if (!pairs_.empty()) {
            best.len = pairs_.back().len;
            best.dist = pairs_.back().dist;
        }
        // A short match far back costs more than its literals.
        if (best.len < 3 || (best.len == 3 && best.dist >= (1u << 13)))
            best.len = 0;
        return best;
    }
    // Search results for the positions from queueStart_ on, each found once.
    Found At(size_t p) {
        while (queueStart_ + queueSize_ <= p) {
            found_[queueSize_] = Search(queueStart_ + queueSize_);
            ++queueSize_;
        }
        return found_[p - queueStart_];
    }
    // Moves past pos: drops results before it and links the positions a match covered.
    void Drop(size_t pos) {
        size_t have = queueStart_ + queueSize_;
        if (pos >= have) {
            for (size_t p = have; p < pos; ++p)
                Insert(p);
            queueStart_ = pos;
            queueSize_ = 0;
        } else {
            size_t skip = pos - queueStart_;
            for (size_t i = skip; i < queueSize_; ++i)
                found_[i - skip] = found_[i];
            queueSize_ -= skip;
            queueStart_ = pos;
        }
    }
    // The longest match at a repeat distance; index 4 when there is none of 2 bytes.
    uint32_t BestRep(size_t p, uint32_t& index) const {
        uint32_t avail = static_cast<uint32_t>(std::min<size_t>(kLzMaxMatch, n_ - p));
        uint32_t best = 0;
        index = 4;
        if (avail < kMinMatch)
            return 0;
        for (uint32_t i = 0; i < 4; ++i) {
            if (reps_[i] >= p)
                continue;
            size_t from = p - reps_[i] - 1;
            if (d_[from] != d_[p] || d_[from + 1] != d_[p + 1])
                continue;
            uint32_t len = MatchLen(from, p, avail);
            if (len > best) {
                best = len;
                index = i;
            }
        }
        return best;
    }

    // Near-optimal parsing: the cheapest way, by the model's current prices, to code a block of
    // up to kOptBlock bytes as literals, matches and repeats; then that way is coded. Every
    // position of the block is searched once (which also links it into the chains).
    struct Pair {
        uint32_t len;
        uint32_t dist;
    };
    // Matches at p of growing length, each with the nearest distance found for it.
    void SearchAll(size_t p, std::vector<Pair>& pairs) {
        pairs.clear();
        if (effort_.tree) {
            TreeSearch(p, &pairs);
            return;
        }
        uint32_t avail = static_cast<uint32_t>(std::min<size_t>(kLzMaxMatch, n_ - p));
        // The next position's head, most often searched next, is fetched meanwhile.
        if (n_ - p > 4)
            __builtin_prefetch(&head_[Hash(p + 1)]);
        if (avail >= 4) {
            uint32_t link = head_[Hash(p)];
            uint32_t depth = effort_.depth;
            size_t reach = std::min<size_t>(window_, chainSize_);
            size_t oldest = p > reach ? p - reach : 0;
            size_t previous = p;
            uint32_t best = 2;
            while (link && depth--) {
                size_t c = link - 1;
                if (c >= previous || c < oldest)
                    break;
                previous = c;
                link = chain_[c & (chainSize_ - 1)];
                if (d_[c + best] != d_[p + best] || d_[c] != d_[p])
                    continue;
                uint32_t len = MatchLen(c, p, avail);
                if (len > best) {
                    best = len;
                    pairs.push_back({len, static_cast<uint32_t>(p - c - 1)});
                    if (len >= effort_.nice || len == avail)
                        break;
                }
            }
        }
        Insert(p);
    }

    // The binary tree finder: per hash, the window's positions in a tree ordered by the bytes that
    // follow them (chain_ holds each position's two links). Searching p walks from the newest
    // position down and rebuilds the tree with p at its root, so each search is also the insert.
    // With pairs, collects the longest match so far at each step (the nearest of each length).
    // The walk stops at a match of the nice length, which is then followed as far as it goes.
    // The trees are ordered by the first nice bytes: a position with fewer bytes after it so far
    // (the end of a frame) is only searched, and goes in once the next frame has come.
    void TreeSearch(size_t p, std::vector<Pair>* pairs) {
        if (n_ - p < 4)
            return;
        bool insert = n_ - p >= effort_.nice;
        uint32_t avail = static_cast<uint32_t>(std::min<size_t>(effort_.nice, n_ - p));
        uint32_t h = Hash(p);
        // The next position's head, which is searched next, is fetched meanwhile.
        if (n_ - p > 4)
            __builtin_prefetch(&head_[Hash(p + 1)]);
        uint32_t link = head_[h];
        size_t mask = chainSize_ - 1;
        uint32_t unused[2];
        uint32_t* smaller = unused;
        uint32_t* larger = unused + 1;
        if (insert) {
            inserted_ = p + 1;
            head_[h] = static_cast<uint32_t>(p + 1);
            smaller = &chain_[2 * (p & mask)];
            larger = smaller + 1;
        }
        uint32_t smallerLen = 0, largerLen = 0, best = 2, depth = effort_.depth;
        size_t reach = std::min<size_t>(window_, mask);
        size_t oldest = p > reach ? p - reach : 0;
        for (;;) {
            size_t c = static_cast<size_t>(link) - 1;
            if (link == 0 || c >= p || c < oldest || depth-- == 0) {
                *smaller = *larger = 0;
                return;
            }
            uint32_t* node = &chain_[2 * (c & mask)];
            uint32_t len = std::min(smallerLen, largerLen);
            if (d_[c + len] == d_[p + len]) {
                while (++len < avail && d_[c + len] == d_[p + len]) {
                }
                if (len > best) {
                    best = len;
                    if (pairs)
                        pairs->push_back({len, static_cast<uint32_t>(p - c - 1)});
                }
                if (len == avail) {
                    // As long as the search goes: c's place and links are p's now.
                    if (insert) {
                        *smaller = node[0];
                        *larger = node[1];
                    }
                    if (pairs) {
                        uint32_t most = static_cast<uint32_t>(std::min<size_t>(kLzMaxMatch, n_ - p));
                        pairs->back().len = MatchLen(c, p, most);
                    }
                    return;
                }
            }
            if (d_[c + len] < d_[p + len]) {
                *smaller = link;
                if (insert)
                    smaller = &node[1];
                link = node[1];
                smallerLen = len;
            } else {
                *larger = link;
                if (insert)
                    larger = &node[0];
                link = node[0];
                largerLen = len;
            }
        }
    }

    struct Node {
        uint32_t price;
        uint32_t from; // the node this step starts at
        uint32_t len;  // bytes the step covers
        uint32_t kind; // Kind
        uint32_t dist; // match: the distance; repeat: its index
        uint32_t state;
        uint32_t reps[4];
    };
    static constexpr uint32_t kOptBlock = 2048;
    static constexpr size_t kPriceInterval = 1024; // bytes coded between two refreshes of the prices
    static constexpr uint32_t kNoPrice = 0xFFFFFFFFu;

    uint32_t TreePrice(const Prob* probs, int bits, uint32_t value) const {
        uint32_t price = 0, m = 1;
        while (bits--) {
            uint32_t bit = (value >> bits) & 1;
            price += BitPrice(probs[m], bit);
            m = (m << 1) | bit;
        }
        return price;
    }
    uint32_t ReverseTreePrice(const Prob* probs, int bits, uint32_t value) const {
        uint32_t price = 0, m = 1;
        for (int i = 0; i < bits; ++i) {
            uint32_t bit = (value >> i) & 1;
            price += BitPrice(probs[m], bit);
            m = (m << 1) | bit;
        }
        return price;
    }
    // The price of every value of a bit tree, each node's bits priced once.
    static void AllTreePrices(const Prob* probs, int bits, uint32_t* out) {
        uint32_t node[512];
        node[1] = 0;
        for (uint32_t m = 1; m < (1u << bits); ++m) {
            node[2 * m] = node[m] + BitPrice(probs[m], 0);
            node[2 * m + 1] = node[m] + BitPrice(probs[m], 1);
        }
        std::copy(node + (1u << bits), node + (2u << bits), out);
    }
    // Prices of every length for both length models, every slot, and the align bits, from the
    // model as it stands; blocks cut short by long matches reuse them for a while.
    void PreparePrices() {
        const Model& m = *model_;
        uint32_t tree[256];
        for (int rep = 0; rep < 2; ++rep) {
            const LenModel& lm = rep ? m.repLen : m.len;
            uint32_t* prices = nullptr;
            uint32_t high = BitPrice(lm.choice[0], 1) + BitPrice(lm.choice2[0], 1);
            AllTreePrices(lm.high, 8, tree);
            for (uint32_t ps = 0; ps < kPosStates; ++ps) {
                prices = lenPrices_[rep][ps] + kMinMatch;
                AllTreePrices(lm.low[ps], 3, prices);
                for (uint32_t l = 0; l < 8; ++l)
                    prices[l] += BitPrice(lm.choice[0], 0);
                AllTreePrices(lm.mid[ps], 3, prices + 8);
                for (uint32_t l = 8; l < 16; ++l)
                    prices[l] += BitPrice(lm.choice[0], 1) + BitPrice(lm.choice2[0], 0);
                for (uint32_t l = 16; l <= kLzMaxMatch - kMinMatch; ++l)
                    prices[l] = high + tree[l - 16];
            }
        }
        for (uint32_t ls = 0; ls < kLenStates; ++ls)
            AllTreePrices(m.slot[ls], kSlotBits, slotPrices_[ls]);
        for (uint32_t a = 0; a < (1u << kAlignBits); ++a)
            alignPrices_[a] = ReverseTreePrice(m.align, kAlignBits, a);
    }
    // The price of a distance for each length state.
    void DistPrices(uint32_t dist, uint32_t (&prices)[kLenStates]) const {
        uint32_t slot = SlotOf(dist);
        uint32_t rest = 0;
        if (slot >= 4) {
            int footerBits = static_cast<int>(slot >> 1) - 1;
            uint32_t low = dist - ((2 | (slot & 1)) << footerBits);
            if (slot < kFirstDirectSlot)
                rest = ReverseTreePrice(model_->footer[slot], footerBits, low);
            else
                rest = static_cast<uint32_t>(footerBits - kAlignBits) * 16 + alignPrices_[low & ((1u << kAlignBits) - 1)];
        }
        for (uint32_t ls = 0; ls < kLenStates; ++ls)
            prices[ls] = slotPrices_[ls][slot] + rest;
    }
    uint32_t LiteralPrice(size_t pos, uint32_t state, uint32_t rep0) const {
        const Prob* probs = model_->literal[(pos ? d_[pos - 1] : 0) >> 5];
        uint32_t byte = d_[pos], price = 0;
        if (AfterMatch(state) && rep0 < pos) {
            uint32_t matchByte = d_[pos - rep0 - 1];
            uint32_t offs = 0x100, sym = 1;
            for (int i = 7; i >= 0; --i) {
                matchByte <<= 1;
                uint32_t matchBit = matchByte & offs;
                uint32_t bit = (byte >> i) & 1;
                price += BitPrice(probs[offs + matchBit + sym], bit);
                sym = (sym << 1) | bit;
                offs &= bit ? matchBit : ~matchBit;
            }
            return price;
        }
        return TreePrice(probs, 8, byte);
    }
    uint32_t RepIndexPrice(uint32_t index, uint32_t state, uint32_t ps) const {
        const Model& m = *model_;
        if (index == 0)
            return BitPrice(m.isRep0[state], 0) + BitPrice(m.isRep0Long[state][ps], 1);
        uint32_t price = BitPrice(m.isRep0[state], 1);
        if (index == 1)
            return price + BitPrice(m.isRep1[state], 0);
        return price + BitPrice(m.isRep1[state], 1) + BitPrice(m.isRep2[state], index == 3);
    }
    void Relax(uint32_t to, uint32_t price, uint32_t from, uint32_t len, Kind kind, uint32_t dist) {
        // Nodes are made unreached as the parse first gets near them, not all at the block's start.
        for (; reached_ < to; ++reached_)
            opt_[reached_ + 1].price = kNoPrice;
        Node& n = opt_[to];
        if (price >= n.price)
            return;
        n.price = price;
        n.from = from;
        n.len = len;
        n.kind = kind;
        n.dist = dist;
    }
    // A node's state and repeat distances, from the step that reached it; done once, when the
    // parse gets there.
    void Settle(Node& n) {
        const Node& f = opt_[n.from];
        n.state = NextState(f.state, static_cast<Kind>(n.kind));
        std::copy(f.reps, f.reps + 4, n.reps);
        if (n.kind == kMatch) {
            n.reps[3] = n.reps[2];
            n.reps[2] = n.reps[1];
            n.reps[1] = n.reps[0];
            n.reps[0] = n.dist;
        } else if (n.kind == kRep && n.dist > 0) {
            uint32_t d = n.reps[n.dist];
            for (uint32_t i = n.dist; i > 0; --i)
                n.reps[i] = n.reps[i - 1];
            n.reps[0] = d;
        }
    }

    size_t OptimalBlock(size_t start) {
        if (opt_.empty())
            opt_.resize(kOptBlock + kLzMaxMatch + 1);
        if (!pricesValid_ || start - pricedAt_ >= kPriceInterval) {
            PreparePrices();
            pricedAt_ = start;
            pricesValid_ = true;
        }
        size_t end = std::min<size_t>(kOptBlock, n_ - start);
        reached_ = 0;
        Node& first = opt_[0];
        first.price = 0;
        first.state = state_;
        std::copy(reps_, reps_ + 4, first.reps);
        const Model& m = *model_;
        for (size_t i = 0; i < end; ++i) {
            size_t cur = start + i;
            SearchAll(cur, pairs_);
            if (opt_[i].price == kNoPrice)
                continue;
            if (i > 0)
                Settle(opt_[i]);
            const Node node = opt_[i];
            uint32_t state = node.state, ps = PosState(cur);
            uint32_t at = static_cast<uint32_t>(i);
            uint32_t match0 = node.price + BitPrice(m.isMatch[state][ps], 0);
            uint32_t match1 = node.price + BitPrice(m.isMatch[state][ps], 1);
            Relax(at + 1, match0 + LiteralPrice(cur, state, node.reps[0]), at, 1, kLiteral, 0);
            uint32_t repBase = match1 + BitPrice(m.isRep[state], 1);
            if (node.reps[0] < cur && d_[cur] == d_[cur - node.reps[0] - 1])
                Relax(at + 1,
                      repBase + BitPrice(m.isRep0[state], 0) + BitPrice(m.isRep0Long[state][ps], 0), at, 1,
                      kShortRep, 0);
            uint32_t avail = static_cast<uint32_t>(std::min<size_t>(kLzMaxMatch, n_ - cur));
            uint32_t longest = 0;
            for (uint32_t r = 0; r < 4 && avail >= kMinMatch; ++r) {
                uint32_t dist = node.reps[r];
                if (dist >= cur)
                    continue;
                size_t from = cur - dist - 1;
                if (d_[from] != d_[cur] || d_[from + 1] != d_[cur + 1])
                    continue;
                uint32_t len = MatchLen(from, cur, avail);
                uint32_t base = repBase + RepIndexPrice(r, state, ps);
                for (uint32_t l = kMinMatch; l <= len; ++l)
                    Relax(at + l, base + lenPrices_[1][ps][l], at, l, kRep, r);
                longest = std::max(longest, len);
            }
            uint32_t matchBase = match1 + BitPrice(m.isRep[state], 0);
            uint32_t l = 3;
            for (const Pair& pair : pairs_) {
                // The distance's price depends on the length only up to 5.
                uint32_t distPrice[kLenStates];
                DistPrices(pair.dist, distPrice);
                for (; l <= pair.len; ++l)
                    Relax(at + l, matchBase + lenPrices_[0][ps][l] + distPrice[LenState(l)], at, l, kMatch, pair.dist);
                longest = std::max(longest, pair.len);
            }
            // A long match ends the block: what it covers is not searched again.
            if (longest >= effort_.nice) {
                size_t stop = i + longest;
                for (size_t p = cur + 1; p < start + stop; ++p)
                    Insert(p);
                end = stop;
                break;
            }
        }
        // Back from the end along the cheapest steps, then code them in order.
        steps_.clear();
        for (uint32_t at = static_cast<uint32_t>(end); at > 0; at = opt_[at].from)
            steps_.push_back(at);
        for (size_t k = steps_.size(); k-- > 0;) {
            const Node& n = opt_[steps_[k]];
            size_t pos = start + n.from;
            switch (n.kind) {
            case kLiteral:
                PutLiteral(pos);
                break;
            case kShortRep:
                PutShortRep(pos);
                break;
            case kRep:
                PutRep(pos, n.dist, n.len);
                break;
            default:
                PutMatch(pos, Found{n.len, n.dist});
            }
        }
        return end;
    }

    // Codes what starts at pos; returns how many bytes it covered.
    size_t Step(size_t pos) {
        uint32_t repIndex;
        uint32_t repLen = BestRep(pos, repIndex);
        Found main = At(pos);
        if (repLen >= effort_.nice) {
            PutRep(pos, repIndex, repLen);
            return repLen;
        }
        if (main.len >= effort_.nice) {
            PutMatch(pos, main);
            return main.len;
        }
        bool takeRep = repLen >= kMinMatch &&
                       (repLen + 1 >= main.len || (repLen + 2 >= main.len && main.dist >= (1u << 9)) ||
                        (repLen + 3 >= main.len && main.dist >= (1u << 15)));
        uint32_t len = takeRep ? repLen : main.len;
        if (len >= kMinMatch && !Later(pos, len, takeRep ? reps_[repIndex] : main.dist)) {
            if (takeRep)
                PutRep(pos, repIndex, repLen);
            else
                PutMatch(pos, main);
            return len;
        }
        if (reps_[0] < pos && d_[pos] == d_[pos - reps_[0] - 1] && ShortRepPays(pos))
            PutShortRep(pos);
        else
            PutLiteral(pos);
        return 1;
    }
    // Lazy parsing: whether a match starting a little later beats the one at pos.
    bool Later(size_t pos, uint32_t len, uint32_t dist) {
        for (int ahead = 1; ahead <= effort_.lookahead; ++ahead) {
            size_t p = pos + static_cast<size_t>(ahead);
            if (p >= n_)
                break;
            Found next = At(p);
            uint32_t need = len + static_cast<uint32_t>(ahead); // each skipped byte costs a literal
            if (next.len > need || (next.len + 1 >= need && next.len >= len && (next.dist >> 7) < dist))
                return true;
            uint32_t repIndex;
            if (BestRep(p, repIndex) + 1 >= need + 1)
                return true;
        }
        return false;
    }

    uint32_t PosState(size_t pos) const { return static_cast<uint32_t>(pos) & (kPosStates - 1); }
    Prob* LiteralProbs(size_t pos) {
        uint8_t prev = pos ? d_[pos - 1] : 0;
        return model_->literal[prev >> 5];
    }

    bool ShortRepPays(size_t pos) {
        Model& m = *model_;
        uint32_t ps = PosState(pos);
        uint32_t shortRep = BitPrice(m.isMatch[state_][ps], 1) + BitPrice(m.isRep[state_], 1) +
                            BitPrice(m.isRep0[state_], 0) + BitPrice(m.isRep0Long[state_][ps], 0);
        uint32_t literal = BitPrice(m.isMatch[state_][ps], 0) + LiteralPrice(pos, state_, reps_[0]);
        return shortRep < literal;
    }

    void PutLiteral(size_t pos) {
        Model& m = *model_;
        rc_->Bit(m.isMatch[state_][PosState(pos)], 0);
        Prob* probs = LiteralProbs(pos);
        uint32_t byte = d_[pos];
        if (AfterMatch(state_)) {
            uint32_t matchByte = d_[pos - reps_[0] - 1];
            uint32_t offs = 0x100, sym = 1;
            for (int i = 7; i >= 0; --i) {
                matchByte <<= 1;
                uint32_t matchBit = matchByte & offs;
                uint32_t bit = (byte >> i) & 1;
                rc_->Bit(probs[offs + matchBit + sym], bit);
                sym = (sym << 1) | bit;
                offs &= bit ? matchBit : ~matchBit;
            }
        } else {
            rc_->Tree(probs, 8, byte);
        }
        state_ = NextState(state_, kLiteral);
    }
    void PutLen(LenModel& lm, uint32_t len, uint32_t ps) {
        uint32_t l = len - kMinMatch;
        if (l < 8) {
            rc_->Bit(lm.choice[0], 0);
            rc_->Tree(lm.low[ps], 3, l);
        } else if (l < 16) {
            rc_->Bit(lm.choice[0], 1);
            rc_->Bit(lm.choice2[0], 0);
            rc_->Tree(lm.mid[ps], 3, l - 8);
        } else {
            rc_->Bit(lm.choice[0], 1);
            rc_->Bit(lm.choice2[0], 1);
            rc_->Tree(lm.high, 8, l - 16);
        }
    }
    void PutMatch(size_t pos, const Found& f) {
        Model& m = *model_;
        uint32_t ps = PosState(pos);
        rc_->Bit(m.isMatch[state_][ps], 1);
        rc_->Bit(m.isRep[state_], 0);
        PutLen(m.len, f.len, ps);
        uint32_t slot = SlotOf(f.dist);
        rc_->Tree(m.slot[LenState(f.len)], kSlotBits, slot);
        if (slot >= 4) {
            int footerBits = static_cast<int>(slot >> 1) - 1;
            uint32_t base = (2 | (slot & 1)) << footerBits;
            uint32_t rest = f.dist - base;
            if (slot < kFirstDirectSlot) {
                rc_->ReverseTree(m.footer[slot], footerBits, rest);
            } else {
                rc_->Direct(rest >> kAlignBits, footerBits - kAlignBits);
                rc_->ReverseTree(m.align, kAlignBits, rest & ((1u << kAlignBits) - 1));
            }
        }
        reps_[3] = reps_[2];
        reps_[2] = reps_[1];
        reps_[1] = reps_[0];
        reps_[0] = f.dist;
        state_ = NextState(state_, kMatch);
    }
    void PutRep(size_t pos, uint32_t index, uint32_t len) {
        Model& m = *model_;
        uint32_t ps = PosState(pos);
        rc_->Bit(m.isMatch[state_][ps], 1);
        rc_->Bit(m.isRep[state_], 1);
        if (index == 0) {
            rc_->Bit(m.isRep0[state_], 0);
            rc_->Bit(m.isRep0Long[state_][ps], 1);
        } else {
            rc_->Bit(m.isRep0[state_], 1);
            if (index == 1) {
                rc_->Bit(m.isRep1[state_], 0);
            } else {
                rc_->Bit(m.isRep1[state_], 1);
                rc_->Bit(m.isRep2[state_], index == 3);
            }
            uint32_t dist = reps_[index];
            for (uint32_t i = index; i > 0; --i)
                reps_[i] = reps_[i - 1];
            reps_[0] = dist;
        }
        PutLen(m.repLen, len, ps);
        state_ = NextState(state_, kRep);
    }
    void PutShortRep(size_t pos) {
        Model& m = *model_;
        uint32_t ps = PosState(pos);
        rc_->Bit(m.isMatch[state_][ps], 1);
        rc_->Bit(m.isRep[state_], 1);
        rc_->Bit(m.isRep0[state_], 0);
        rc_->Bit(m.isRep0Long[state_][ps], 0);
        state_ = NextState(state_, kShortRep);
    }

    Effort effort_;
    size_t window_;
    size_t capacity_;
    std::unique_ptr<uint8_t[]> buffer_; // the window and the frame: group positions base_ to n_
    size_t base_ = 0;
    size_t n_ = 0;        // end of the data so far
    size_t inserted_ = 0; // positions before it are hashed (or not worth it)
    const uint8_t* d_ = nullptr;
    RangeEncoder* rc_ = nullptr;
    std::unique_ptr<Model> model_;
    std::unique_ptr<Model> saved_; // the statistics before the frame, for Rollback
    uint32_t savedState_ = 0;
    uint32_t savedReps_[4] = {};
    static constexpr int hashBits_ = 18; // 256 K heads
    std::unique_ptr<uint32_t[]> head_;  // per hash: last position + 1, 0 none
    std::unique_ptr<uint32_t[]> chain_; // per position in a ring: the previous one of its hash + 1
    size_t chainSize_ = 1;
    uint32_t state_ = 0;
    uint32_t reps_[4] = {0, 0, 0, 0};
    Found found_[4];
    std::vector<Node> opt_;
    uint32_t reached_ = 0; // opt_ beyond it is not yet set for this block
    std::vector<Pair> pairs_;
    std::vector<uint32_t> steps_;
    uint32_t lenPrices_[2][kPosStates][kLzMaxMatch + 1] = {};
    uint32_t slotPrices_[kLenStates][1 << kSlotBits] = {};
    uint32_t alignPrices_[1 << kAlignBits] = {};
    size_t queueStart_ = 0;
    size_t queueSize_ = 0;
    size_t pricedAt_ = 0; // the position the prices were made at
    bool pricesValid_ = false;
};

// Decoder

class RangeDecoder {
public:
    RangeDecoder(const uint8_t* in, size_t size) : in_(in), size_(size) {
        ok_ = Next() == 0; // the encoder's first byte is always 0
        for (int i = 0; i < 4; ++i)
            code_ = (code_ << 8) | Next();
    }
    uint32_t Bit(Prob& p) {
        uint32_t bound = (range_ >> kProbBits) * p;
        uint32_t bit;
        if (code_ < bound) {
            range_ = bound;
            p = static_cast<Prob>(p + ((kProbOne - p) >> kMoveBits));
            bit = 0;
        } else {
            code_ -= bound;
            range_ -= bound;
            p = static_cast<Prob>(p - (p >> kMoveBits));
            bit = 1;
        }
        Normalize();
        return bit;
    }
    uint32_t Direct(int bits) {
        uint32_t value = 0;
        while (bits--) {
            range_ >>= 1;
            uint32_t bit = code_ >= range_;
            if (bit)
                code_ -= range_;
            value = (value << 1) | bit;
            Normalize();
        }
        return value;
    }
    uint32_t Tree(Prob* probs, int bits) {
        uint32_t m = 1;
        for (int i = 0; i < bits; ++i)
            m = (m << 1) | Bit(probs[m]);
        return m - (1u << bits);
    }
    uint32_t ReverseTree(Prob* probs, int bits) {
        uint32_t m = 1, value = 0;
        for (int i = 0; i < bits; ++i) {
            uint32_t bit = Bit(probs[m]);
            m = (m << 1) | bit;
            value |= bit << i;
        }
        return value;
    }
    bool Ok() const { return ok_; }
    bool Overrun() const { return pos_ > size_; }
    // The encoder's last bytes are its low end exactly, so a whole stream leaves code at 0 with
    // every byte read: a change in those last bytes is seen too.
    bool AtEnd() const { return pos_ == size_ && code_ == 0; }

private:
    void Normalize() {
        if (range_ < kTop) {
            range_ <<= 8;
            code_ = (code_ << 8) | Next();
        }
    }
    uint8_t Next() {
        if (pos_ < size_)
            return in_[pos_++];
        pos_ = size_ + 1; // past the end: reads as zeros, and the stream is refused at the end
        return 0;
    }

    const uint8_t* in_;
    size_t size_;
    size_t pos_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    uint32_t code_ = 0;
    bool ok_ = true;
};

uint32_t GetLen(RangeDecoder& rd, LenModel& lm, uint32_t ps) {
    if (!rd.Bit(lm.choice[0]))
        return kMinMatch + rd.Tree(lm.low[ps], 3);
    if (!rd.Bit(lm.choice2[0]))
        return kMinMatch + 8 + rd.Tree(lm.mid[ps], 3);
    return kMinMatch + 16 + rd.Tree(lm.high, 8);
}

class Decoder final : public FrameDecoder {
public:
    explicit Decoder(uint32_t window)
        : window_(window), capacity_(window + std::max<size_t>(kMaxFrameBytes, window / 4)),
          buffer_(new uint8_t[capacity_ + kCopySlack]), model_(std::make_unique<Model>()) {
        Reset();
    }

    void Reset() override {
        model_->Init();
        state_ = 0;
        std::fill(reps_, reps_ + 4, 0u);
        base_ = n_ = 0;
    }

    bool Decode(const uint8_t* packed, size_t packedSize, uint8_t* raw, size_t rawLength) override {
        if (rawLength == 0 || rawLength > kMaxFrameBytes || n_ + rawLength >= 0x7FFF0000u)
            return false;
        MakeRoom(rawLength);
        uint8_t* d = buffer_.get() - base_; // d[p] is the byte at group position p
        size_t start = n_;
        size_t end = n_ + rawLength;
        bool ok = Run(packed, packedSize, d, start, end);
        n_ = end;
        if (!ok)
            return false;
        std::memcpy(raw, d + start, rawLength);
        return true;
    }

    void Skip(const uint8_t* raw, size_t size) override {
        if (size > kMaxFrameBytes)
            return;
        MakeRoom(size);
        std::memcpy(buffer_.get() + (n_ - base_), raw, size);
        n_ += size;
    }

private:
    void MakeRoom(size_t size) {
        if (n_ - base_ + size <= capacity_)
            return;
        size_t keep = std::min<size_t>(window_, n_ - base_);
        std::memmove(buffer_.get(), buffer_.get() + (n_ - base_ - keep), keep);
        base_ = n_ - keep;
    }

    bool Run(const uint8_t* packed, size_t packedSize, uint8_t* raw, size_t pos, size_t rawLength) {
        RangeDecoder rd(packed, packedSize);
        if (!rd.Ok())
            return false;
        Model& m = *model_;
        uint32_t state = state_;
        uint32_t* reps = reps_;
        // Distances reach back to the group's start, never past the window.
        size_t window = window_;
        while (pos < rawLength) {
            if (rd.Overrun())
                return false;
            uint32_t ps = static_cast<uint32_t>(pos) & (kPosStates - 1);
            if (!rd.Bit(m.isMatch[state][ps])) {
                Prob* probs = m.literal[(pos ? raw[pos - 1] : 0) >> 5];
                uint32_t sym = 1;
                if (AfterMatch(state)) {
                    // A match has been decoded, so reps[0] < pos.
                    uint32_t matchByte = raw[pos - reps[0] - 1];
                    uint32_t offs = 0x100;
                    while (sym < 0x100) {
                        matchByte <<= 1;
                        uint32_t matchBit = matchByte & offs;
                        uint32_t bit = rd.Bit(probs[offs + matchBit + sym]);
                        sym = (sym << 1) | bit;
                        offs &= bit ? matchBit : ~matchBit;
                    }
                } else {
                    while (sym < 0x100)
                        sym = (sym << 1) | rd.Bit(probs[sym]);
                }
                raw[pos++] = static_cast<uint8_t>(sym);
                state = NextState(state, kLiteral);
                continue;
            }
            uint32_t len;
            if (!rd.Bit(m.isRep[state])) {
                len = GetLen(rd, m.len, ps);
                uint32_t slot = rd.Tree(m.slot[LenState(len)], kSlotBits);
                uint64_t dist = slot;
                if (slot >= 4) {
                    int footerBits = static_cast<int>(slot >> 1) - 1;
                    uint64_t base = static_cast<uint64_t>(2 | (slot & 1)) << footerBits;
                    if (slot < kFirstDirectSlot) {
                        dist = base + rd.ReverseTree(m.footer[slot], footerBits);
                    } else {
                        uint64_t high = rd.Direct(footerBits - kAlignBits);
                        dist = base + (high << kAlignBits) + rd.ReverseTree(m.align, kAlignBits);
                    }
                }
                if (dist >= pos || dist >= window)
                    return false;
                reps[3] = reps[2];
                reps[2] = reps[1];
                reps[1] = reps[0];
                reps[0] = static_cast<uint32_t>(dist);
                state = NextState(state, kMatch);
            } else {
                if (!rd.Bit(m.isRep0[state])) {
                    if (!rd.Bit(m.isRep0Long[state][ps])) {
                        if (reps[0] >= pos)
                            return false;
                        raw[pos] = raw[pos - reps[0] - 1];
                        ++pos;
                        state = NextState(state, kShortRep);
                        continue;
                    }
                } else {
                    uint32_t index;
                    if (!rd.Bit(m.isRep1[state]))
                        index = 1;
                    else
                        index = rd.Bit(m.isRep2[state]) ? 3 : 2;
                    uint32_t dist = reps[index];
                    for (uint32_t i = index; i > 0; --i)
                        reps[i] = reps[i - 1];
                    reps[0] = dist;
                }
                len = GetLen(rd, m.repLen, ps);
                state = NextState(state, kRep);
            }
            if (reps[0] >= pos || len > rawLength - pos)
                return false;
            const uint8_t* from = raw + pos - reps[0] - 1;
            uint8_t* to = raw + pos;
            if (reps[0] >= 7) {
                // Eight bytes a step from a source at least eight back; the last step may write
                // up to seven bytes past the match, into the buffer's slack or bytes yet to come.
                for (uint32_t i = 0; i < len; i += 8)
                    std::memcpy(to + i, from + i, 8);
            } else {
                for (uint32_t i = 0; i < len; ++i)
                    to[i] = from[i];
            }
            pos += len;
        }
        state_ = state;
        return rd.AtEnd();
    }

    static constexpr size_t kCopySlack = 8; // room for a match copy's last word
    size_t window_;
    size_t capacity_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t base_ = 0;
    size_t n_ = 0;
    std::unique_ptr<Model> model_;
    uint32_t state_ = 0;
    uint32_t reps_[4] = {};
};

} // namespace

std::unique_ptr<FrameEncoder> MakeLzEncoder(int effort, uint32_t window) {
    return std::make_unique<Encoder>(effort, std::max(window, kMaxFrameBytes));
}

std::unique_ptr<FrameDecoder> MakeLzDecoder(uint32_t window) {
    return std::make_unique<Decoder>(std::max(window, kMaxFrameBytes));
}

bool LzCompress(const uint8_t* data, size_t size, int effort, std::vector<uint8_t>& out) {
    out.clear();
    if (size < 8 || size > kMaxFrameBytes)
        return false;
    out.reserve(size);
    Encoder encoder(effort, kMaxFrameBytes);
    return encoder.Encode(data, size, out);
}

bool LzDecompress(const uint8_t* packed, size_t packedSize, uint8_t* raw, size_t rawLength) {
    Decoder decoder(kMaxFrameBytes);
    return decoder.Decode(packed, packedSize, raw, rawLength);
}

} // namespace uharc
