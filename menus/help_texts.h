#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Help topics 0..34 of the modding screens; kNoHelpTopic is "none shown".
constexpr uint32_t kHelpTopics = 35;
constexpr uint32_t kNoHelpTopic = kHelpTopics;
constexpr size_t kHelpTextSize = 1024;  // bytes of a formed title or text, terminator included

// Topics that the callers raise by number.
constexpr uint32_t kHelpWelcome = 0;
constexpr uint32_t kHelpSequences = 1;
constexpr uint32_t kHelpNewSequence = 2;
constexpr uint32_t kHelpLevelTemplates = 3;
constexpr uint32_t kHelpDescription = 5;
constexpr uint32_t kHelpWorkshop = 7;

// "helptexts.bin" (user folder), little-endian, no checksum: i32 1, i32 the
// off flag, i32 the count of seen flags that follow (35), then one byte per
// topic. A whole file is kHelpTextsFileBytes long.
constexpr size_t kHelpTextsHeadBytes = 12;
constexpr size_t kHelpTextsFileBytes = kHelpTextsHeadBytes + kHelpTopics;

// The title and text of a topic with its %s places filled: variant and label
// as the topic's caller gives them (label may be null). Topics without an
// entry, and numbers above 34, give two empty texts.
void FormHelpTopic(uint32_t topic, uint32_t variant, const char* label, std::string& title, std::string& text);

// What "helptexts.bin" holds.
struct HelpTextFlags {
    uint32_t off = 0;                 // 1: help texts are switched off
    uint8_t seen[kHelpTopics] = {};   // 1: confirmed with "OK"
};

// Takes the flags of a file's bytes into flags: the off flag when the file
// holds it, then as many seen flags as the count word says (more than 35 taken
// as 35, a negative count as 0) and the file holds; what the file lacks stays
// as it was. Flags are read as 0 or 1. Answers true for a damaged file: one
// shorter than its head or than the flags its count announces, longer than a
// whole file (overCap: longer than was read), or whose first word is not 1.
bool ParseHelpTextFlags(std::span<const uint8_t> bytes, bool overCap, HelpTextFlags& flags);
// The same from the file at the path; only a regular file is read, at most a
// whole file's bytes and one more. A missing file changes nothing and is not
// damaged; anything else in its place (a folder) changes nothing and is.
bool ReadHelpTextFlags(const std::string& path, HelpTextFlags& flags);
// The file's bytes for the flags: always a whole file.
std::vector<uint8_t> HelpTextFlagBytes(const HelpTextFlags& flags);
// Saves the flags through the one save path. With damaged set the old file is
// first kept aside ("helptexts.bin.bad") and damaged cleared; when that fails
// nothing is written. Failures are logged; true when the file holds the flags.
bool WriteHelpTextFlags(const std::string& path, const HelpTextFlags& flags, bool& damaged);
