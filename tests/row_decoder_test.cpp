/*
 * Feeds packed rows to both row decoders and checks what they write as well as how far they read.
 * The table cases and the worst-case rows sit right against an unreadable page, so one read too
 * many faults, and their destination is prefilled with a marker byte, so a write too far shows.
 * The last run may pass the requested count by up to 63 bytes, and the destinations have room for
 * that. A count above the permitted maximum must end the process, which the death test checks.
 */
#include "image/row_decoder.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "hex.hpp"

namespace triplane::testing {
namespace {

// Packed bytes placed right before an unreadable page: reading one byte more than given faults.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<std::uint8_t>& bytes) {
        page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // Enough pages for the bytes, rounded up, plus the guard page. With 4096-byte pages, 1
        // byte takes 2 pages, and 0 bytes take the guard page alone.
        const std::size_t pages = (bytes.size() + page_ - 1) / page_ + 1;
        size_ = pages * page_;
        auto* memory = static_cast<std::uint8_t*>(
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        memory_ = memory;
        ::mprotect(memory + size_ - page_, page_, PROT_NONE);
        // The bytes end exactly where the guard page begins. With no bytes, data_ is the start of
        // the guard page itself, so any read at all faults; count_zero_reads_nothing depends on
        // this.
        data_ = memory + size_ - page_ - bytes.size();
        if (!bytes.empty()) {
            std::memcpy(data_, bytes.data(), bytes.size());
        }
    }
    // The destructor unmaps the pages, so a copy would unmap the same range a second time.
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    ~GuardedBytes() { ::munmap(memory_, size_); }
    const std::uint8_t* data() const { return data_; }

private:
    void* memory_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t page_ = 0;
};

struct DecodeCase {
    std::string name;
    std::vector<std::uint8_t> packed;  // exactly the bytes the call may read
    std::uint16_t count;
    std::vector<std::uint8_t> written;  // including what the last run writes past the count
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

// Marks destination bytes that no run has reached. No expected output in the table contains this
// value, data_64 included, so a marker that survives inside the expected part is also a mismatch.
constexpr std::uint8_t untouched = 0x5C;

using RowDecoder = void (*)(const std::uint8_t*, std::uint8_t*, std::uint16_t);

// The build chosen for this processor and the plain one, which other processors run.
struct NamedDecoder {
    const char* name;
    RowDecoder decode;
};
const NamedDecoder decoders[] = {{"decode_row", decode_row}, {"decode_row_plain", decode_row_plain}};

std::vector<std::uint8_t> decode_guarded(const DecodeCase& c, RowDecoder decode) {
    const GuardedBytes packed{c.packed};
    // The last run can start no later than byte count - 1 and writes at most 64 bytes, so it ends
    // by count + 63. The 16 bytes after that must keep the marker.
    std::vector<std::uint8_t> destination(std::size_t{c.count} + 63 + 16, untouched);
    decode(packed.data(), destination.data(), c.count);
    return destination;
}

// Since 7 is odd, the 64 values all differ modulo 256, so a literal copied out of order or from
// the wrong offset cannot match.
const std::vector<std::uint8_t> data_64 = [] {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 64; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    }
    return bytes;
}();

// The top two bits of a run byte pick the kind and the low six hold the length less one: C3 gives
// four FF bytes, 83 four zeros, 43 copies the next four bytes and 03 AB repeats AB four times. In
// longest_overrun, 08 AA writes 9 of the 10 bytes, so FF is still read and writes 64 more, ending
// at 73, which is count + 63.
const DecodeCase decode_cases[] = {
    {"fill_ones", hex("C3"), 4, hex("FF FF FF FF")},
    {"fill_zeros", hex("83"), 4, hex("00 00 00 00")},
    {"literal", hex("43 11 22 33 44"), 4, hex("11 22 33 44")},
    {"repeat", hex("03 AB"), 4, hex("AB AB AB AB")},
    {"single_fill_ones", hex("C0"), 1, hex("FF")},
    {"single_fill_zeros", hex("80"), 1, hex("00")},
    {"single_literal", hex("40 5A"), 1, hex("5A")},
    {"single_repeat", hex("00 5A"), 1, hex("5A")},
    {"longest_fill_ones", hex("FF"), 64, repeated(64, 0xFF)},
    {"longest_fill_zeros", hex("BF"), 64, repeated(64, 0x00)},
    {"longest_literal", hex("7F") + data_64, 64, data_64},
    {"longest_repeat", hex("3F 5A"), 64, repeated(64, 0x5A)},
    {"two_runs", hex("81 C2"), 5, hex("00 00 FF FF FF")},
    {"stops_at_count", hex("C1"), 2, hex("FF FF")},
    {"data_looks_like_run_bytes", hex("41 FF 80"), 2, hex("FF 80")},
    {"fill_past_count", hex("C4"), 3, hex("FF FF FF FF FF")},
    {"literal_past_count", hex("43 01 02 03 04"), 2, hex("01 02 03 04")},
    {"longest_overrun", hex("08 AA FF"), 10, repeated(9, 0xAA) + repeated(64, 0xFF)},
    {"one_byte_writes_64", hex("FF"), 1, repeated(64, 0xFF)},
    {"row_of_16_pixels", hex("C0 80 41 0F F0 01 AA"), 6, hex("FF 00 0F F0 AA AA")},
    {"run_spans_planes", hex("C5"), 6, repeated(6, 0xFF)},
    {"row_of_640_pixels", hex("FF CF BF 8F 3F 55 0F 55"), 240,
     repeated(80, 0xFF) + repeated(80, 0x00) + repeated(80, 0x55)},
    {"count_zero_reads_nothing", {}, 0, {}},
};

class DecodeRow : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeRow, WritesTheRunsAndReadsNoFurther) {
    const DecodeCase& c = GetParam();
    for (const NamedDecoder& decoder : decoders) {
        SCOPED_TRACE(decoder.name);
        const std::vector<std::uint8_t> destination = decode_guarded(c, decoder.decode);
        const std::vector<std::uint8_t> written(
            destination.begin(), destination.begin() + static_cast<long>(c.written.size()));
        EXPECT_EQ(written, c.written);
        // Everything after the expected bytes must still hold the marker. The check stops at the
        // first wrong byte instead of reporting each one.
        for (std::size_t i = c.written.size(); i < destination.size(); ++i) {
            ASSERT_EQ(destination[i], untouched) << "byte " << i << " written";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, DecodeRow, ::testing::ValuesIn(decode_cases),
                         [](const auto& info) { return info.param.name; });

TEST(DecodeRowLimits, WorstCaseReadsTwiceTheCountPlus63) {
    // count - 1 two-byte runs of one byte, then a literal of 64: 2 * count + 63 bytes in all.
    const std::uint16_t count = 240;
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> expected;
    // Stops one byte short of the count, so the decoder has to read one more run, the 64-byte
    // literal. For 240 that is 239 * 2 + 65 = 543 packed bytes, and 239 + 64 = 303 written.
    for (int i = 0; i < count - 1; ++i) {
        packed.insert(packed.end(), {0x00, static_cast<std::uint8_t>(i)});
        expected.push_back(static_cast<std::uint8_t>(i));
    }
    packed = packed + hex("7F") + data_64;
    expected = expected + data_64;
    ASSERT_EQ(packed.size(), 2u * count + 63);
    for (const NamedDecoder& decoder : decoders) {
        SCOPED_TRACE(decoder.name);
        const auto destination = decode_guarded({"worst", packed, count, expected}, decoder.decode);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), destination.begin()));
    }
}

TEST(DecodeRowLimits, WorstCaseAtTheLargestCountAFileCanAskFor) {
    // One-byte repeats up to the last byte, then a whole literal: the most the decoder can read.
    const std::uint16_t count = max_decode_count;
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < count - 1; ++i) {
        packed.insert(packed.end(), {0x00, static_cast<std::uint8_t>(i * 7)});
        expected.push_back(static_cast<std::uint8_t>(i * 7));
    }
    packed = packed + hex("7F") + data_64;
    expected = expected + data_64;
    ASSERT_EQ(packed.size(), 2u * count + 63);
    for (const NamedDecoder& decoder : decoders) {
        SCOPED_TRACE(decoder.name);
        const auto destination =
            decode_guarded({"largest", packed, count, expected}, decoder.decode);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), destination.begin()));
        // The expected output is already count + 63 bytes long, so this is the first byte past the
        // furthest permitted write.
        EXPECT_EQ(destination[expected.size()], untouched);
    }
}

TEST(DecodeRowLimitsDeathTest, ACountBeyondAnyFilesStopsInsteadOfWrapping) {
    // Above the range the 16-bit positions could wrap and the loop never end.
    const std::uint16_t count = max_decode_count + 1;
    // Each FF is a whole 64-byte run, so the packed bytes would far outlast the count; running out
    // of input is not what ends the process.
    const std::vector<std::uint8_t> packed(count, 0xFF);
    std::vector<std::uint8_t> destination(std::size_t{count} + 63);
    // The call runs in a child process, and the empty pattern accepts whatever the child prints.
    EXPECT_DEATH(decode_row(packed.data(), destination.data(), count), "");
    EXPECT_DEATH(decode_row_plain(packed.data(), destination.data(), count), "");
}

TEST(DecodeRowLimits, EachCallStartsAfreshAtItsFirstRunByte) {
    // The overrun of one call is no part of the next: the second row decodes on its own.
    std::vector<std::uint8_t> destination(6 + 63, 0);
    const auto first = hex("FF");
    decode_row(first.data(), destination.data(), 6);
    // 82 writes three zeros and 43 copies four bytes, 7 in all for a count of 6. Bytes left over
    // from the first call's run of 64 would put FF at the front instead.
    const auto second = hex("82 43 01 02 03 04");
    decode_row(second.data(), destination.data(), 6);
    EXPECT_EQ(std::vector<std::uint8_t>(destination.begin(), destination.begin() + 7),
              hex("00 00 00 01 02 03 04"));
}

}  // namespace
}  // namespace triplane::testing
