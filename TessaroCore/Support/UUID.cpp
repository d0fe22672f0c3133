#include "Support/UUID.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <openssl/rand.h>
#include <pthread.h>
#include <stdexcept>

namespace tessaro {

namespace {

// Each character's digit value, −1 for a character that is no hex digit. Looked up rather than tested:
// digits and letters follow each other at random in an id, and every wrong guess of a branch costs more
// than the lookup.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int digit = 0; digit < 10; ++digit) {
        values['0' + digit] = static_cast<std::int8_t>(digit);
    }
    for (int letter = 0; letter < 6; ++letter) {
        values['a' + letter] = static_cast<std::int8_t>(10 + letter);
        values['A' + letter] = static_cast<std::int8_t>(10 + letter);
    }
    return values;
}();

int hexValue(char c) {
    return kHexValues[static_cast<unsigned char>(c)];
}

// Counts the forks this process made: a child must never hand out the bytes its parent still holds.
std::atomic<std::uint64_t> forkGeneration{0};

void noteFork() noexcept {
    forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

// Bytes of the secure random source, drawn a block at a time. One call of the source costs microseconds
// whatever it returns (it checks for forks and takes locks), and operations such as the usage index make
// tens of thousands of identifiers; handing out a block's bytes one identifier at a time keeps every
// identifier as random while paying that cost once per 256 of them. Each block is used by one thread only
// and dropped in a forked child.
void takeRandomBytes(UUID::Value& value) {
    constexpr std::size_t kBlockBytes = 4096;
    struct Block {
        std::array<std::uint8_t, kBlockBytes> bytes{};
        std::size_t used = kBlockBytes; // empty until first filled
        std::uint64_t generation = 0;
    };
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, noteFork);
        return true;
    }();
    (void)registered;
    thread_local Block block;
    const std::uint64_t generation = forkGeneration.load(std::memory_order_relaxed);
    if (block.used + value.size() > block.bytes.size() || block.generation != generation) {
        if (RAND_bytes(block.bytes.data(), static_cast<int>(block.bytes.size())) != 1) {
            throw std::runtime_error("the system's random source failed");
        }
        block.used = 0;
        block.generation = generation;
    }
    std::memcpy(value.data(), block.bytes.data() + block.used, value.size());
    block.used += value.size();
}

} // namespace

UUID UUID::random() {
    Value value{};
    takeRandomBytes(value);
    value[6] = static_cast<std::uint8_t>((value[6] & 0x0F) | 0x40);
    value[8] = static_cast<std::uint8_t>((value[8] & 0x3F) | 0x80);
    return UUID(value);
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return std::nullopt;
    }
    // The start of each byte's two digits: ids are read by the ten thousand when a document loads.
    static constexpr std::array<std::uint8_t, 16> kDigitPositions = {0,  2,  4,  6,  9,  11, 14, 16,
                                                                     19, 21, 24, 26, 28, 30, 32, 34};
    Value value{};
    int invalid = 0;
    for (std::size_t byte = 0; byte < value.size(); ++byte) {
        const int high = hexValue(text[kDigitPositions[byte]]);
        const int low = hexValue(text[kDigitPositions[byte] + 1u]);
        invalid |= high | low;
        value[byte] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (invalid < 0) {
        return std::nullopt;
    }
    return UUID(value);
}

std::string UUID::toString() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < value_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kDigits[value_[i] >> 4]);
        text.push_back(kDigits[value_[i] & 0x0F]);
    }
    return text;
}

} // namespace tessaro
