// The update archive, as the updater checks it once its signature verified: the ustar entries and the
// signed manifest, against an offer of build 6 over a running build 5. Every entry it returns lies within
// the archive and has a safe relative path.
#include "Fuzz/FuzzTarget.h"
#include "Services/AppUpdatePackage.h"

#include <cstdlib>
#include <string_view>

namespace {

// Relative, and no piece of it empty, "." or "..".
bool isSafe(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    while (true) {
        const std::size_t slash = path.find('/');
        const std::string_view piece = path.substr(0, slash);
        if (piece.empty() || piece == "." || piece == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        path.remove_prefix(slash + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tessaro::AppUpdateFeedItem offered{
        "2.0", 6, "https://updates.example/Tessaro-6.tar", 1, tessaro::Bytes(64), ""};
    const tessaro::ByteView archive(data, size);
    tessaro::fuzz::expectingTypedErrors([&] {
        for (const tessaro::AppUpdatePackage::Entry& entry :
             tessaro::AppUpdatePackage::readEntries(archive)) {
            if (entry.offset > archive.size() || entry.size > archive.size() - entry.offset ||
                !isSafe(entry.path)) {
                std::abort();
            }
        }
    });
    return tessaro::fuzz::expectingTypedErrors(
        [&] { tessaro::AppUpdatePackage::checkPackage(archive, offered, 5); });
}
