/*
 * Reduces a prepared bank to the values that decide whether two copies hold the same content. File
 * paths lose the bank folder's name, and both scripts are normalised, so neither can make equal
 * banks differ.
 */
#include "SampleBanks/SampleBankContentIdentity.h"

#include "SampleBanks/SampleBankScriptText.h"
#include "SampleBanks/SamplePackageError.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace tessaro {

std::string bankFolderPrefix(const SamplePackageBank& bank) {
    return std::filesystem::path(bank.kscFilename).stem().string() + "/";
}

SampleBankContentIdentity::SampleBankContentIdentity(const SamplePackageBank& bank)
    : ksc(normalized(bank.generatedKSC)), userBank(normalized(bank.generatedUserBankKSC)),
      multisamples(bank.multisampleNumbers), drumSamples(bank.drumSampleNumbers) {
    const std::string prefix = bankFolderPrefix(bank);
    for (const SamplePackageFile& file : bank.files) {
        if (!file.relativePath.starts_with(prefix) || file.relativePath.size() == prefix.size()) {
            throw SamplePackageError::invalidPath();
        }
        // emplace leaves an existing key alone and reports it, so a path listed twice throws here
        // instead of the first hash silently winning.
        if (!files.emplace(file.relativePath.substr(prefix.size()), file.sha256).second) {
            throw SamplePackageError::invalidPath();
        }
    }
}

Bytes SampleBankContentIdentity::normalized(ByteView script) {
    std::vector<std::string> lines;
    // CR LF leaves an empty piece between its two characters; with empties dropped, "a\r\n\r\nb"
    // and "a\nb" both become "a\nb".
    for (std::string& piece : SampleBankScriptText::pieces(script)) {
        if (!piece.empty()) {
            lines.push_back(std::move(piece));
        }
    }
    return SampleBankScriptText::joinedLF(lines);
}

} // namespace tessaro
