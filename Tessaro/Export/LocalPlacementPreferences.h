#pragma once

#include "Support/UUID.h"

#include <QByteArray>
#include <optional>
#include <string>

namespace tessaro::app {

// The last placement inputs the automatic allocation planned with, kept per working project on this
// computer (outside the project document), so that reopening the project brings them back as long as its
// target base is still the same source with the same fingerprint. Texts are kept exactly as typed.
struct LocalPlacementPreferences {
    UUID targetID;           // "targetID": the source version used as target base
    std::string fingerprint; // "fingerprint": its metadata fingerprint when the entry was written
    std::string programs;    // "programs"
    std::string combis;      // "combis"
    std::string waves;       // "waves"
    std::string drums;       // "drums"
    std::string patterns;    // "patterns"
    std::string ges;         // "ges"
    std::string start;       // "start"
    bool preserve = false;   // "preserve"

    bool operator==(const LocalPlacementPreferences&) const = default;

    // The settings key of a project's entry: "placement-" and the project's upper-case UUID.
    static std::string key(const UUID& project);
    // Compact JSON of the ten keys in declaration order.
    QByteArray encoded() const;
    // None unless `data` is a JSON object holding all ten keys with values of their types (the target id a
    // UUID text); keys it does not know are ignored.
    static std::optional<LocalPlacementPreferences> decoded(const QByteArray& data);
};

} // namespace tessaro::app
