#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace tessaro {

// A stored switch-off of the tone-selecting Tone Adjust assignments of an EXi program, either in the
// program itself or in one timbre of a combi that plays it, with the bytes the decision was made against.
struct EXiToneDisable {
    std::optional<std::int64_t> timbre; // 0–15 for a combi timbre; absent for the program's own controls
    PCGObjectAddress program;           // the EXi program
    Bytes expectedProgram;              // the program's 4,960-byte record
    Bytes expectedControls; // the bytes the controls were found in: the timbre block or the program record
    std::vector<std::int64_t> offsets; // ascending offsets of the assignment bytes in the edited record

    bool operator==(const EXiToneDisable&) const = default;
};

// JSON form: "program", "expectedProgram", "expectedControls" (Base64) and "offsets" required, "timbre"
// written only when present; decoding does not validate.
void to_json(nlohmann::json& json, const EXiToneDisable& disable);
void from_json(const nlohmann::json& json, EXiToneDisable& disable);

} // namespace tessaro
