#pragma once
// The ways a file of the editor's is found damaged: each puts, in place of a
// whole file, what a crash, a full disk or a stray tool leaves.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

enum class DamageKind : uint8_t { Empty, Truncated, Flipped, Huge, Folder, Symlink };

struct DamageCase {
    DamageKind kind;
    const char* name;
};

inline constexpr DamageCase kDamageCases[] = {
    {DamageKind::Empty, "empty"},   {DamageKind::Truncated, "truncated"}, {DamageKind::Flipped, "flipped"},
    {DamageKind::Huge, "huge"},     {DamageKind::Folder, "a folder"},     {DamageKind::Symlink, "a symlink"},
};

// Puts the damaged form of whole at path. Flipped inverts the byte at
// flipAt (counted from the end when negative); Huge is a file of hugeBytes
// (sparse) that begins with whole; Symlink points at a file that is not there.
inline void PutDamaged(const std::string& path, const std::vector<uint8_t>& whole, DamageKind kind,
                       int64_t flipAt = 0, uint64_t hugeBytes = uint64_t(100) << 20) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (kind == DamageKind::Folder) {
        std::filesystem::create_directories(path, error);
        return;
    }
    if (kind == DamageKind::Symlink) {
        std::filesystem::create_symlink(path + ".gone", path, error);
        return;
    }
    std::vector<uint8_t> bytes = whole;
    if (kind == DamageKind::Empty)
        bytes.clear();
    else if (kind == DamageKind::Truncated)
        bytes.resize(bytes.size() / 2);
    else if (kind == DamageKind::Flipped && !bytes.empty())
        bytes[size_t(flipAt < 0 ? int64_t(bytes.size()) + flipAt : flipAt)] ^= 0xFF;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    if (kind == DamageKind::Huge)
        std::filesystem::resize_file(path, hugeBytes, error);
}
