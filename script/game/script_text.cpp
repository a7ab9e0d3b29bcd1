/*
 * Reads a file in chunks into a local string, which replaces the text only after the whole read
 * succeeded.
 */
#include "script/game/script_text.h"

#include <cstdio>

uint32_t CScriptText::Load(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    std::string content;
    char chunk[4096];
    bool ok = true;
    for (;;) {
        const size_t read = std::fread(chunk, 1, sizeof chunk, file);
        // Tested before appending, so content never exceeds the limit; a file of exactly that size
        // passes.
        if (content.size() + read > kMaxScriptFileSize) {
            ok = false;
            break;
        }
        content.append(chunk, read);
        if (read < sizeof chunk) {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    if (!ok)
        return 0;
    text = std::move(content);
    return 1;
}
