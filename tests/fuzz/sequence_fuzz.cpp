// Reads arbitrary bytes as "Sequence.seq". The reader must stay within the
// bytes and its fields; what it took must save and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/byte_writer.h"
#include "files/level_collection.h"

namespace {

// Counts are compared first, so one index is valid in both lists; names must match in order. The
// display name and identity are not compared here.
bool SameLevels(const CLevelCollection& a, const CLevelCollection& b) {
    if (a.GetLevelCount() != b.GetLevelCount() || std::strcmp(a.description, b.description) != 0)
        return false;
    for (int32_t i = 0; i < a.GetLevelCount(); ++i)
        if (std::strcmp(a.levelNames.Get<SequenceName>(i)->text, b.levelNames.Get<SequenceName>(i)->text) != 0)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CLevelCollection read("Fuzz");
    if (read.ReadSequenceBytes({data, size}) != 61)
        return 0;
    // A zero in the last byte ends the description inside its array, which the strcmp in
    // SameLevels relies on. The display name must stay below its limit, while the identity may
    // reach its own.
    if (read.description[sizeof read.description - 1] != '\0' || read.displayName.size() >= kSequenceNameSize ||
        read.identity.size() > kSequenceMaxIdentityBytes)
        std::abort();
    for (int32_t i = 0; i < read.GetLevelCount(); ++i) {
        const SequenceName* name = read.levelNames.Get<SequenceName>(i);
        if (name->text[kSequenceNameSize - 1] != '\0' || name->text[0] == '\0')
            std::abort();
    }

    ByteWriter first;
    read.WriteSequenceBlocks(first);
    CLevelCollection back("Fuzz");
    // This runs only after the checks above, since SameLevels reads the names as C strings.
    if (back.ReadSequenceBytes(first.GetBytes()) != 61 || !SameLevels(read, back))
        std::abort();
    ByteWriter second;
    back.WriteSequenceBlocks(second);
    // Equal bytes also cover written fields that SameLevels does not look at.
    if (second.GetBytes() != first.GetBytes())
        std::abort();
    return 0;
}
