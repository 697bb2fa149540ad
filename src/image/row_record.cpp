/*
 * Codes the runs behind the space kept for the length, which is known only afterwards.
 */
#include "image/row_record.hpp"

std::size_t encode_record(const std::uint8_t* decoded, std::uint16_t count, std::uint8_t* record) {
    const std::uint16_t packed = encode_row(decoded, count, record + record_length_size);
    store_record_length(record, packed);
    return record_length_size + std::size_t{packed};
}
