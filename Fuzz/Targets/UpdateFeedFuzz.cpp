// The update feed: read before anything of an update is trusted, so every byte of it is hostile. Its only
// refusal is AppUpdateError feedUnreadable; an item it returns keeps the limits the reader promises.
#include "Fuzz/FuzzTarget.h"
#include "Services/AppUpdatePackage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tessaro::fuzz::expectingTypedErrors([&] {
        const tessaro::AppUpdateFeedItem item = tessaro::AppUpdatePackage::readFeed({data, size});
        if (item.build < 1 || item.length == 0 ||
            item.length > tessaro::AppUpdatePackage::maximumPackageBytes || item.signature.size() != 64 ||
            item.version.empty() || item.url.empty()) {
            std::abort();
        }
    });
}
