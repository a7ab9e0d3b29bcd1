/*
 * Turns the bytes of a sprite description into a checked record, reading each line by its
 * position. Values are gathered in a local record and copied out only after the last check, so a
 * refused file leaves the output at its defaults, not half filled.
 */
#include "engine/render/sprite_description.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Splits into lines without their line ends.
std::vector<std::string> SplitLines(const uint8_t* bytes, size_t size) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < size; i++) {
        const char c = char(bytes[i]);
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    // A last line without a line end still counts. Blank lines before it are kept too, or the
    // lines after them would move up and be read as the wrong field.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        begin++;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        end--;
    return text.substr(begin, end - begin);
}

}  // namespace

bool ParseSpriteDescription(const uint8_t* bytes, size_t size, CSpriteDescription& out) {
    out = CSpriteDescription();
    const std::vector<std::string> lines = SplitLines(bytes, size);
    if (lines.size() < 3)
        return false;
    const std::string name = Trimmed(lines[0]);
    if (name.empty() || name.size() > kSpriteTextureNameMax || name.find('\0') != std::string::npos)
        return false;
    CSpriteDescription d;
    d.textureName = name;
    // The comma must follow its number directly: "0, 0, 64, 32" gives 4 values, while "0 , 0, 64,
    // 32" stops after 1. Text after the last number is ignored.
    if (std::sscanf(lines[1].c_str(), "%f, %f, %f, %f", &d.x0, &d.y0, &d.x1, &d.y1) != 4)
        return false;
    if (std::sscanf(lines[2].c_str(), "%f, %f", &d.pivotX, &d.pivotY) != 2)
        return false;
    // The %f conversion also accepts words such as "inf" and "nan", so a successful read does not
    // yet mean usable numbers.
    for (float v : {d.x0, d.y0, d.x1, d.y1, d.pivotX, d.pivotY})
        if (!std::isfinite(v))
            return false;
    if (d.x1 == d.x0 || d.y1 == d.y0)
        return false;
    if (lines.size() > 3) {
        const std::string word = Trimmed(lines[3]);
        if (word == "blend_solid")
            d.blendMode = 0;
        else if (word == "blend_alphachannel")
            d.blendMode = 1;
        else if (word == "blend_add")
            d.blendMode = 2;
    }
    out = d;
    return true;
}
