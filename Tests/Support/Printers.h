#pragma once

#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "PCG/PCGSecondaryReader.h"

#include <ostream>

// How GoogleTest prints the addresses and sample references that many tests compare, found by
// argument-dependent lookup.
namespace tessaro {

inline void PrintTo(const PCGObjectAddress& address, std::ostream* stream) {
    *stream << toString(address.kind) << ' ' << address.bankID << ':' << address.index;
}

inline void PrintTo(const PCGSecondaryAddress& address, std::ostream* stream) {
    *stream << toString(address.kind) << ' ' << address.bank << ':' << address.index;
}

inline void PrintTo(const PCGSecondarySample& sample, std::ostream* stream) {
    *stream << "element " << sample.element << ": " << sample.bank.rawHex() << " #" << sample.number << " at "
            << sample.numberOffset << ", bank bit " << sample.bankBitOffset;
}

} // namespace tessaro
