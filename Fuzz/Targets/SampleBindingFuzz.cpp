// The binding patches of a merged sample bank, computed from a source KMP or KSF: the chunk walk, the
// normalised hash and the streamed patching. The first byte picks the kind (bit 0 set: KSF), the rest is
// the file.
#include "Fuzz/FuzzTarget.h"
#include "Samples/KorgSampleBindingWriter.h"
#include "Samples/SampleChunks.h"

#include <map>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    using namespace tessaro;
    const bool isKSF = (data[0] & 1) != 0;
    const auto file = fuzz::scratchFile(isKSF ? "Sample.KSF" : "Sample.KMP", {data + 1, size - 1});
    // The names the seeds use, so that mutations get past the name lookup into the patching.
    static const std::map<std::string, std::string> names{
        {"a.ksf", "MS000010.KSF"}, {"b.ksf", "MS000011.KSF"}, {"ms000001.ksf", "MS000012.KSF"}};
    fuzz::expectingTypedErrors([&] { SampleChunks::normalizedHash(file, isKSF ? "SNO1" : "MNO1"); });
    return fuzz::expectingTypedErrors([&] {
        const auto patches = KorgSampleBindingWriter::patches(file, 42, names);
        KorgSampleBindingWriter::process(file, std::nullopt, patches,
                                         KorgSampleBindingWriter::PatchDirection::apply);
    });
}
