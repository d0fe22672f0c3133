#pragma once

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tessaro::test {

// The nesting depths at which reading a document once crashed: the sanitised build died from about 14,500
// levels, the optimised one at 105,000, and a million levels is a 2 MB file.
inline constexpr std::array<std::size_t, 3> kHostileNestingLevels{15'000, 105'000, 1'000'000};

// A JSON document whose first member holds `levels` lists, each inside the next:
// {"schemaVersion":[[[…]]]}, two bytes a level.
std::string deeplyNestedDocument(std::size_t levels);

// A list of about `bytes` bytes of empty objects, three bytes each: "[{},{},…,{}]". Shallow and wide: a
// reader that builds it takes tens of times its size.
std::string wideList(std::size_t bytes);

// The text of a JSON object with `member` added as its last member, holding `value` (JSON text).
std::string withLastMember(std::string_view object, std::string_view member, std::string_view value);

// A value of `levels` lists, each inside the next, built without parsing: what a reader's tree of such a
// document holds.
nlohmann::json deeplyNestedValue(std::size_t levels);

// The peak of the process's resident memory since the last call (its high-water mark is reset), in bytes;
// nothing where the system keeps no such mark.
class ResidentPeak {
public:
    ResidentPeak(); // resets the mark
    // How far the mark rose above the memory resident at construction.
    std::size_t rise() const;

private:
    std::size_t start_ = 0;
};

// Whether the system lets a process reset its memory's high-water mark (Linux's "clear_refs").
bool residentPeakAvailable();

} // namespace tessaro::test
