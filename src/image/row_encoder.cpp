#include "image/row_encoder.hpp"

#include <array>
#include <cstdlib>
#include <cstring>

#include "image/image_format.hpp"
#include "image/run_byte.hpp"

// The encoder finds the coding with the fewest packed bytes by dynamic programming over the
// row's positions: fewest[i] is the least number of packed bytes that code the first i bytes,
// and last_run[i] the run byte of the last run of that coding. Each position looks back at
// most one run's length, so the work is linear in the row. The coding is then written from its
// end, since fewest[count] tells where the end lies.
//
// fewest[] never decreases: shortening the last run of a coding by one byte (or dropping it
// when it holds one) codes one byte less in no more packed bytes. So of all the equal-byte runs
// that may end at i, the longest is never worse, and only the literal needs the look-back.
//
// Ties are broken the same way every time: an equal-byte run before a literal, and of equal
// literals the longest.

namespace {

// Packed bytes of each run kind: the run byte, then its data.
constexpr std::uint16_t fill_size() { return 1; }
constexpr std::uint16_t repeat_size() { return 2; }
constexpr std::uint16_t literal_size(std::uint16_t n) { return static_cast<std::uint16_t>(n + 1); }

// Each writer puts its run just before `end` and returns where the run starts.
std::uint8_t* put_fill(std::uint8_t* end, run_kind fill, std::uint16_t n) {
    std::uint8_t* run = end - fill_size();
    run[0] = make_run_byte(fill, n);
    return run;
}

std::uint8_t* put_repeat(std::uint8_t* end, std::uint8_t value, std::uint16_t n) {
    std::uint8_t* run = end - repeat_size();
    run[0] = make_run_byte(run_kind::repeat_run, n);
    run[1] = value;
    return run;
}

std::uint8_t* put_literal(std::uint8_t* end, const std::uint8_t* data, std::uint16_t n) {
    std::uint8_t* run = end - literal_size(n);
    run[0] = make_run_byte(run_kind::literal_run, n);
    std::memcpy(run + 1, data, n);
    return run;
}

// The run that codes equal bytes of `value`: a fill where there is one.
run_kind equal_run_kind(std::uint8_t value) {
    switch (value) {
        case 0x00: return run_kind::fill_zeros;
        case 0xFF: return run_kind::fill_ones;
        default: return run_kind::repeat_run;
    }
}

std::uint16_t equal_run_size(run_kind kind) {
    return kind == run_kind::repeat_run ? repeat_size() : fill_size();
}

// The starts a literal ending at the current position may have, each cheaper to start from
// than every later one: the front is the best start. A literal from j to i costs
// fewest[j] + (i - j) + 1, so start j beats a later start k whenever
// fewest[j] + (k - j) <= fewest[k], whatever i is. Holds at most one run's length of starts.
class literal_starts {
public:
    explicit literal_starts(const std::uint16_t* fewest) : fewest_(fewest) {}

    void add(std::uint16_t start) {
        while (size() > 0 && !beats(at(back()), start)) {
            --back_;
        }
        slots_[back_++ % max_run_length] = start;
    }

    // Forgets the starts a literal ending at `end` cannot reach.
    void drop_before(std::uint16_t end) {
        while (size() > 0 && static_cast<std::uint16_t>(end - at(front_)) > max_run_length) {
            ++front_;
        }
    }

    std::uint16_t best() const { return at(front_); }

private:
    std::uint16_t size() const { return static_cast<std::uint16_t>(back_ - front_); }
    std::uint16_t back() const { return static_cast<std::uint16_t>(back_ - 1); }
    std::uint16_t at(std::uint16_t slot) const { return slots_[slot % max_run_length]; }
    bool beats(std::uint16_t j, std::uint16_t k) const {
        return fewest_[j] + (k - j) <= fewest_[k];
    }

    const std::uint16_t* fewest_;
    std::array<std::uint16_t, max_run_length> slots_{};
    // Counters that wrap modulo 65536, a multiple of the slots' number.
    std::uint16_t front_ = 0;
    std::uint16_t back_ = 0;
};

}  // namespace

// The size limit holds for this coding: it is never longer than any other coding of the row,
// among them the one of literals of 64 bytes and a last shorter one, which takes
// count + ceil(count / 64) <= count + count / 64 + 1 bytes.
std::uint16_t encode_row(const std::uint8_t* decoded, std::uint16_t count, std::uint8_t* packed) {
    if (count > max_decode_count) {
        std::abort();
    }
    // On the stack: the encoder runs on several threads at once.
    std::array<std::uint16_t, max_decode_count + 1> fewest;
    std::array<std::uint8_t, max_decode_count + 1> last_run;
    fewest[0] = 0;
    literal_starts starts{fewest.data()};
    std::uint16_t equal = 0;  // bytes equal to decoded[i - 1] that end at i
    for (std::uint16_t i = 1; i <= count; ++i) {
        const std::uint8_t value = decoded[i - 1];
        equal = i >= 2 && decoded[i - 2] == value ? static_cast<std::uint16_t>(equal + 1) : 1;
        const auto run = static_cast<std::uint16_t>(equal < max_run_length ? equal : max_run_length);
        const run_kind equal_kind = equal_run_kind(value);
        const auto equal_cost = static_cast<std::uint16_t>(fewest[i - run] + equal_run_size(equal_kind));

        // Dropped first, so that the slots hold the new start too.
        starts.drop_before(i);
        starts.add(static_cast<std::uint16_t>(i - 1));
        const std::uint16_t start = starts.best();
        const auto literal = static_cast<std::uint16_t>(i - start);
        const auto literal_cost = static_cast<std::uint16_t>(fewest[start] + literal_size(literal));

        if (equal_cost <= literal_cost) {
            fewest[i] = equal_cost;
            last_run[i] = make_run_byte(equal_kind, run);
        } else {
            fewest[i] = literal_cost;
            last_run[i] = make_run_byte(run_kind::literal_run, literal);
        }
    }

    std::uint8_t* end = packed + fewest[count];
    for (std::uint16_t i = count; i > 0;) {
        const std::uint16_t n = run_length_of(last_run[i]);
        const std::uint8_t* data = decoded + (i - n);
        const run_kind kind = run_kind_of(last_run[i]);
        switch (kind) {
            case run_kind::literal_run:
                end = put_literal(end, data, n);
                break;
            case run_kind::repeat_run:
                end = put_repeat(end, data[0], n);
                break;
            case run_kind::fill_zeros:
            case run_kind::fill_ones:
                end = put_fill(end, kind, n);
                break;
        }
        i = static_cast<std::uint16_t>(i - n);
    }
    return fewest[count];
}
