/*
 * Splits a text at its newlines and hands back the lines that follow a matching magic line.
 */
#include "platform/store/local/magic_lines.h"

bool ReadMagicLines(const std::vector<uint8_t>& bytes, const char* magic, const char* notThis,
                    std::vector<std::string>& lines, std::string& problem) {
    lines.clear();
    const std::string text(bytes.begin(), bytes.end());
    size_t from = 0;
    bool first = true;
    while (from < text.size()) {
        const size_t end = text.find('\n', from);
        // A last line without its '\n' fails the whole read, though lines keeps what came before
        // it: after the magic line, "a\nb" leaves "a".
        if (end == std::string::npos) {
            problem = "cut short";
            return false;
        }
        std::string line = text.substr(from, end - from);
        from = end + 1;
        if (first) {
            if (line != magic) {
                problem = notThis;
                return false;
            }
            first = false;
            continue;
        }
        lines.push_back(std::move(line));
    }
    if (first) {
        problem = "empty";
        return false;
    }
    return true;
}
