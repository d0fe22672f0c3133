#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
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

    // The tone-selecting assignments found in Tone Adjust bytes, in control order (knobs, switches,
    // sliders): their offsets inside those bytes and one display line each, such as
    // "Regler 1 · EXi 1 · STR-1 · PCM-Samplebank".
    struct Inspection {
        std::vector<std::int64_t> offsets;
        std::vector<std::string> labels;

        bool operator==(const Inspection&) const = default;
    };

    // `controls` is a combi timbre's 188-byte block when `combi`, else a whole 4,960-byte program record;
    // `program` is the 4,960-byte record of the EXi program that plays. Only the PCM-selecting parameters
    // of the instrument types STR-1 (4) and MOD-7 (7) count. SoundEditError invalidSettings for other
    // lengths, a program not in EXi mode, and any assignment aimed at an instrument type other than 0 and
    // 2–9.
    static Inspection inspect(ByteView controls, ByteView program, bool combi);

    // Checks the record on its own, for use on a combi when `combi`, else on a program: a supported program
    // address, a timbre 0–15 exactly for a combi, and offsets equal to the ascending record offsets of
    // what inspect() finds (at least one) in the stored bytes. SoundEditError invalidSettings otherwise;
    // inspect()'s error passes through.
    void validate(bool combi) const;

    // Switches the recorded assignments off (byte 0) in a copy of a 4,960-byte program or 7,810-byte
    // combi record. An empty list returns the record unchanged without any check; otherwise
    // SoundEditError invalidSettings for another length, two disables of one timbre (or two of a program)
    // and a disable that fails validate(). SoundEditError changedSource when the record no longer fits: a
    // program out of EXi mode or with other instrument types than expectedProgram, a recorded assignment
    // no longer tone-selecting, or one holding another byte than stored. So a list applies to the
    // unedited record only; applying it to its own result fails.
    static Bytes apply(std::span<const EXiToneDisable> disables, ByteView record);

    bool operator==(const EXiToneDisable&) const = default;
};

// JSON form: "program", "expectedProgram", "expectedControls" (Base64) and "offsets" required, "timbre"
// written only when present; decoding does not validate.
void to_json(nlohmann::json& json, const EXiToneDisable& disable);
void from_json(const nlohmann::json& json, EXiToneDisable& disable);

} // namespace tessaro
