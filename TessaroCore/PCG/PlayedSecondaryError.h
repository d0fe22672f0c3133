#pragma once

#include "PCG/PCGSecondaryAddress.h"
#include "Support/Error.h"

#include <string>

namespace tessaro {

// A wave sequence or drum kit that a sound plays, whose sample references cannot be read: it is damaged or
// names no valid sample bank. One case; the sentence names the place, and the file once one is attached.
class PlayedSecondaryError : public FileContentError {
public:
    enum class Case { unreadable };

    static PlayedSecondaryError unreadable(const PCGSecondaryAddress& address);

    Case errorCase() const noexcept { return Case::unreadable; }
    const PCGSecondaryAddress& address() const noexcept { return address_; }
    bool operator==(const PlayedSecondaryError& other) const noexcept { return address_ == other.address_; }

protected:
    std::string describeInFile(const std::string& fileName) const override;

private:
    explicit PlayedSecondaryError(const PCGSecondaryAddress& address);

    PCGSecondaryAddress address_;
};

} // namespace tessaro
