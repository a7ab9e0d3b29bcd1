// Reads arbitrary bytes as a level's "scripts.inf". Every name is one whole
// line without its line end, short enough to name a container entry, and the
// lines in order give back the bytes up to the last line feed.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/core/container.h"
#include "files/level_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    const bool whole = ParseScriptList(std::span<const uint8_t>(data, size), names);
    std::string lines;
    for (const std::string& name : names) {
        if (name.size() >= kContainerNameLength || name.find('\n') != std::string::npos)
            std::abort();
        lines += name;
        lines += '\n';
    }
    // Each line lost its LF and one CR before it; nothing else differs.
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string expected;
    size_t start = 0;
    size_t count = 0;
    for (size_t i = 0; i < input.size() && count < names.size(); ++i) {
        if (input[i] != '\n')
            continue;
        size_t end = i;
        if (end > start && input[end - 1] == '\r')
            --end;
        expected.append(input, start, end - start);
        expected += '\n';
        start = i + 1;
        ++count;
    }
    // A whole list took every line; a refused one stopped at a line too long.
    const size_t next = input.find('\n', start);
    if (expected != lines || (whole && next != std::string::npos) ||
        (!whole && (next == std::string::npos || next - start < kContainerNameLength)))
        std::abort();
    return 0;
}
