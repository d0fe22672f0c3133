#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/Error.h"

#include <string>

namespace tessaro {

// A whole-set merge, or an editor of the whole-set target, cannot go on. Equal by case and text.
// protectedAddress names a place still used or edited in the target; capacity names the kind of object
// that lacks free target places ("Programs" or "Combis"); blocked carries a complete sentence, which is its
// description; bankCollision and stalePlan carry nothing.
class WholeSetMergeError : public Error {
public:
    enum class Case { protectedAddress, capacity, blocked, bankCollision, stalePlan };

    static WholeSetMergeError protectedAddress(std::string place) {
        return WholeSetMergeError(Case::protectedAddress, std::move(place));
    }
    static WholeSetMergeError capacity(PCGObjectKind kind) {
        return WholeSetMergeError(Case::capacity, kind == PCGObjectKind::program ? "Programs" : "Combis");
    }
    static WholeSetMergeError blocked(std::string sentence) {
        return WholeSetMergeError(Case::blocked, std::move(sentence));
    }
    static WholeSetMergeError bankCollision() { return WholeSetMergeError(Case::bankCollision, {}); }
    static WholeSetMergeError stalePlan() { return WholeSetMergeError(Case::stalePlan, {}); }

    Case errorCase() const noexcept { return case_; }
    const std::string& text() const noexcept { return text_; }
    bool operator==(const WholeSetMergeError& other) const noexcept {
        return case_ == other.case_ && text_ == other.text_;
    }

private:
    WholeSetMergeError(Case errorCase, std::string text);

    Case case_;
    std::string text_;
};

} // namespace tessaro
