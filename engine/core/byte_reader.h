#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Reads the game's binary formats: little-endian words, IEEE singles and
// counted texts from a block of bytes that the reader never goes beyond.
//
// Every read is all or nothing. A read that asks for more bytes than are left
// changes nothing in its output, moves the position to the end and marks the
// reader failed, like a C file at its end: from then on every read fails too,
// until Seek puts the reader back. So a record that ends early is one failed
// read, whatever the bytes claimed about their own length.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* bytes, size_t size)
        : data(static_cast<const uint8_t*>(bytes)), size(bytes ? size : 0) {}
    explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}
    // The reader does not own its bytes: a temporary block would be gone at once.
    explicit ByteReader(std::vector<uint8_t>&&) = delete;

    size_t GetPosition() const { return position; }
    size_t GetSize() const { return size; }
    size_t GetRemaining() const { return size - position; }
    // Every byte has been read (no read has failed necessarily).
    bool IsAtEnd() const { return position == size; }
    // A read asked for bytes past the end.
    bool HasFailed() const { return failed; }

    // Moves to a position (clamped to the size) and clears the failure.
    void Seek(size_t newPosition);

    bool ReadU8(uint8_t& value);
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadI32(int32_t& value);
    bool ReadU64(uint64_t& value);
    bool ReadF32(float& value);
    bool ReadBytes(void* out, size_t count);
    // count bytes into text or block, which are resized to hold them; nothing
    // is allocated before the bytes are known to be there.
    bool ReadString(std::string& text, size_t count);
    bool ReadBlock(std::vector<uint8_t>& block, size_t count);
    bool Skip(size_t count);
    // Reads a u32 and skips that many bytes.
    bool SkipCountedBytes();

    // A counted text: u32 byte count, then the bytes. The first capacity - 1
    // bytes go into field, which is then zero-terminated; the surplus is
    // skipped, so a long text is cut to the field and the reader keeps its
    // place. On a failed read field is left as it was. capacity must be > 0.
    bool ReadCountedText(char* field, size_t capacity);
    template <size_t N>
    bool ReadCountedText(char (&field)[N]) { return ReadCountedText(field, N); }

private:
    // Points bytes at the next count bytes and moves past them; false (and
    // failed) when fewer are left.
    bool Take(size_t count, const uint8_t*& bytes);

    const uint8_t* data = nullptr;  // not owned
    size_t size = 0;                // bytes in data
    size_t position = 0;            // next byte to read, 0..size
    bool failed = false;            // set by a read past the end; cleared by Seek
};
