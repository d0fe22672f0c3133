#pragma once

#include "Support/Bytes.h"

#include <string>
#include <string_view>
#include <vector>

// The text rules that sample packages apply to the load scripts they read and generate. Scripts are ISO
// Latin-1; in memory their lines are UTF-8.
namespace tessaro::SampleBankScriptText {

inline constexpr std::string_view kHeader = "#KORG Script Version 1.0";
inline constexpr std::string_view kVersion = "#v2";
inline constexpr std::string_view kBankIDPrefix = "#uuid:";
inline constexpr std::string_view kBankLinePrefix = "#>uuid:";
inline constexpr std::string_view kSampleLinePrefix = "#>>uuid:";

// The pieces of a script split at every newline character (LF, VT, FF, CR and NEL, each a separator of
// its own, so CR LF leaves an empty piece between), empty pieces included, untrimmed. Throws
// SampleReadError::unsupportedLayout beyond the line limit of KSCText.
std::vector<std::string> pieces(ByteView latin1);

// The lines joined with LF, no line end after the last, in ISO Latin-1.
Bytes joinedLF(const std::vector<std::string>& lines);

// Every line followed by CR LF, in ISO Latin-1.
Bytes joinedCRLF(const std::vector<std::string>& lines);

// A line of an external bank header: "#>EXS" or "#>Bank", at least one decimal digit, then ".".
bool isExternalBankLine(std::string_view line);

// Whether the line is a metadata line: it begins with "#>>uuid:" or "#>uuid:".
bool isMetadataLine(std::string_view line);

// The bank key of an id text: its canonical form when it is a bank id, else the text lower-cased with
// every "-" removed. Never throws.
std::string bankKey(std::string_view idText);

} // namespace tessaro::SampleBankScriptText
