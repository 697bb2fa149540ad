// decode_row against a plain reference over its whole range: the first two bytes pick the count
// (0 to max_decode_count), the rest are the packed row. Only the bytes the reference reads are
// given, right before an unreadable page, and the destination of count + 63 bytes ends at one
// too; the row is decoded over two different fillings so a byte left unwritten shows, by the
// build chosen for this processor and by the plain one.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz_check.hpp"
#include "image/image_format.hpp"
#include "image/row_decoder.hpp"
#include "image/run_byte.hpp"

namespace {

struct Reference {
    std::size_t bytes_read = 0;
    std::vector<std::uint8_t> written;  // from the destination's start to the last run's end
};

// Runs are expanded one after the other while they start below the count; nullopt when the
// packed bytes end before the runs do.
std::optional<Reference> reference_decode(const std::uint8_t* packed, std::size_t size,
                                          std::size_t count) {
    Reference result;
    std::size_t read = 0;
    while (result.written.size() < count) {
        if (read >= size) {
            return std::nullopt;
        }
        const std::uint8_t run_byte = packed[read++];
        const std::size_t n = run_length_of(run_byte);
        switch (run_kind_of(run_byte)) {
            case run_kind::fill_ones:
                result.written.insert(result.written.end(), n, 0xFF);
                break;
            case run_kind::fill_zeros:
                result.written.insert(result.written.end(), n, 0x00);
                break;
            case run_kind::literal_run:
                if (size - read < n) {
                    return std::nullopt;
                }
                result.written.insert(result.written.end(), packed + read, packed + read + n);
                read += n;
                break;
            case run_kind::repeat_run:
                if (read >= size) {
                    return std::nullopt;
                }
                result.written.insert(result.written.end(), n, packed[read++]);
                break;
        }
    }
    result.bytes_read = read;
    return result;
}

// Pages followed by an inaccessible one; end() is the first address that faults.
class GuardedRegion {
public:
    explicit GuardedRegion(std::size_t usable) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        usable_ = (usable + page - 1) / page * page;
        size_ = usable_ + page;
        void* memory =
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        FUZZ_CHECK(memory != MAP_FAILED);
        memory_ = static_cast<std::uint8_t*>(memory);
        FUZZ_CHECK(::mprotect(memory_ + usable_, page, PROT_NONE) == 0);
    }
    GuardedRegion(const GuardedRegion&) = delete;
    GuardedRegion& operator=(const GuardedRegion&) = delete;
    ~GuardedRegion() { ::munmap(memory_, size_); }

    std::uint8_t* begin() { return memory_; }
    std::uint8_t* end() { return memory_ + usable_; }
    std::size_t usable() const { return usable_; }

private:
    std::uint8_t* memory_ = nullptr;
    std::size_t usable_ = 0;
    std::size_t size_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t count = (data[0] | (data[1] << 8)) % (max_decode_count + 1);
    const std::uint8_t* packed = data + 2;
    const std::optional<Reference> reference = reference_decode(packed, size - 2, count);
    if (!reference) {
        return -1;  // the runs need bytes that were not given: not worth keeping
    }
    FUZZ_CHECK(reference->written.size() <= count + max_decode_overrun);
    FUZZ_CHECK(reference->bytes_read <= 2 * count + max_decode_overrun);

    static GuardedRegion input{2 * max_decode_count + max_decode_overrun};
    static GuardedRegion output{max_decode_count + max_decode_overrun};
    std::uint8_t* given = input.end() - reference->bytes_read;
    if (reference->bytes_read > 0) {
        std::memcpy(given, packed, reference->bytes_read);
    }
    const std::size_t destination_size = count + max_decode_overrun;
    std::uint8_t* destination = output.end() - destination_size;

    // The build chosen for this processor, then the plain one that other processors run.
    for (auto* const decode : {decode_row, decode_row_plain}) {
        for (const std::uint8_t filling : {std::uint8_t{0xA5}, std::uint8_t{0x5A}}) {
            std::memset(output.begin(), filling, output.usable());
            decode(given, destination, static_cast<std::uint16_t>(count));
            FUZZ_CHECK(
                std::equal(reference->written.begin(), reference->written.end(), destination));
            for (std::uint8_t* byte = output.begin(); byte < output.end(); ++byte) {
                const bool in_row = byte >= destination &&
                                    byte < destination + reference->written.size();
                FUZZ_CHECK(in_row || *byte == filling);
            }
        }
    }
    return 0;
}
