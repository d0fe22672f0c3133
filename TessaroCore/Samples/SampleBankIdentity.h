#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro {

// The identity of a sample bank, read from its 16-byte bank id given as hexadecimal text. The last bit
// of the id selects the mono or stereo side of a bank; both sides share `canonicalHex` and `domain`.
// The constructor is the only way to make one, so every identity holds a well-formed, non-zero id.
class SampleBankIdentity {
public:
    // Which kind of bank an id names. Built-in ids are "KORG", eight zero bytes, "MS", a zero byte and a
    // last byte that selects ROM, sampling RAM or EXs library n (1–126).
    struct Domain {
        enum class Kind { exs, rom, samplingRAM, user };

        Kind kind = Kind::user;
        int exsNumber = 0; // 1–126 for an EXs library, 0 for every other kind

        static Domain exs(int number) { return {Kind::exs, number}; }
        static Domain rom() { return {Kind::rom, 0}; }
        static Domain samplingRAM() { return {Kind::samplingRAM, 0}; }
        static Domain user() { return {Kind::user, 0}; }

        bool operator==(const Domain&) const = default;
    };

    // Accepts 32 hexadecimal digits in either letter case, with hyphens anywhere (so the grouped
    // 8-4-4-4-12 UUID form too); nothing else is skipped. Throws SampleReadError invalidReference for
    // any other length, a character that is not a hexadecimal digit, or an id that is zero apart from
    // its stereo bit.
    explicit SampleBankIdentity(std::string_view hex);

    // The id as given, lower case, hyphens removed: 32 digits.
    const std::string& rawHex() const noexcept { return rawHex_; }
    // The id with its stereo bit cleared, 32 lower-case digits: the key under which banks are compared.
    const std::string& canonicalHex() const noexcept { return canonicalHex_; }
    bool stereo() const noexcept { return stereo_; }
    // The 16 bytes of the id as given, in the order of rawHex: the bytes as a record holds them.
    std::array<std::uint8_t, 16> rawBytes() const;
    const Domain& domain() const noexcept { return domain_; }

    bool operator==(const SampleBankIdentity&) const = default;

private:
    std::string rawHex_;
    std::string canonicalHex_;
    bool stereo_ = false;
    Domain domain_;
};

// The form under which a bank id given as text is compared: its canonicalHex when it is a valid id, else
// the text with its ASCII letters lower-cased and every hyphen removed.
std::string canonicalBankText(std::string_view text);

} // namespace tessaro
