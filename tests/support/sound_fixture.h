#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/resource_container.h"
#include "engine/sound/sound_device.h"
#include "platform/audio/null/null_audio_device.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

// Wave files as tests need them, chunk by chunk.
namespace wave {

inline void PutWord(Bytes& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// A chunk: 4-character id, u32 length (the body's, unless claimed), body; no padding.
inline Bytes Chunk(const char* id, const Bytes& body, int64_t claimedLength = -1) {
    Bytes chunk(id, id + 4);
    PutWord(chunk, claimedLength >= 0 ? uint32_t(claimedLength) : uint32_t(body.size()), 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

// The format record; length 16, or longer with zeros after it.
inline Bytes Format(uint16_t channels, uint32_t rate, uint16_t bits, size_t length = 16, const char* id = "fmt ") {
    Bytes body;
    PutWord(body, 1, 2);
    PutWord(body, channels, 2);
    PutWord(body, rate, 4);
    PutWord(body, rate * channels * bits / 8, 4);
    PutWord(body, uint32_t(channels * bits / 8), 2);
    PutWord(body, bits, 2);
    body.resize(length, 0);
    return Chunk(id, body);
}

inline Bytes Samples16(const std::vector<int16_t>& samples) {
    Bytes body;
    for (int16_t sample : samples)
        PutWord(body, uint16_t(sample), 2);
    return body;
}

inline Bytes Riff(const std::vector<Bytes>& chunks, const char* riff = "RIFF", const char* form = "WAVE") {
    Bytes file(riff, riff + 4);
    size_t length = 4;
    for (const Bytes& chunk : chunks)
        length += chunk.size();
    PutWord(file, uint32_t(length), 4);
    file.insert(file.end(), form, form + 4);
    for (const Bytes& chunk : chunks)
        file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

// A plain 16-bit mono wave of the samples.
inline Bytes Mono16(const std::vector<int16_t>& samples, uint32_t rate = 22050) {
    return Riff({Format(1, rate, 16), Chunk("data", Samples16(samples))});
}

}  // namespace wave

// An engine with a sound device on the null back-end, driven by a clock the
// test moves, with folders of its own and a resource container of the test.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        OsCreateDirectories(temp / "data");
        SetEngineFolders(temp.path(), temp / "data");
        ClearLogFile();
        engine = std::make_unique<CEngine>(clock);
        g_Engine = engine.get();
        engine->soundDevice = new CSoundDevice(std::make_unique<NullAudioDevice>(clock));
    }

    void TearDown() override {
        delete engine->soundDevice;
        engine->soundDevice = nullptr;
        g_Engine = nullptr;
        engine.reset();
        SetResourceContainerName("");
        SetEngineFolders("", "");
    }

    IAudioDevice& Device() { return *engine->soundDevice->GetAudioDevice(); }

    // The files become the resource container.
    void WriteContainer(const std::vector<std::pair<std::string, Bytes>>& files) {
        CResourceContainerWriter writer;
        for (const auto& [name, bytes] : files)
            ASSERT_TRUE(writer.AddEntry(name, bytes)) << name;
        const std::string path = temp / "sounds.rcf";
        ASSERT_TRUE(writer.Write(path));
        SetResourceContainerName(path);
    }

    int CountInLog(const std::string& line) const {
        const std::string log = ReadText(UserFilePath("log.txt"));
        int count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            count++;
        return count;
    }

    // Temporary files that extraction left in the data folder.
    int CountExtractedFiles() const { return int(OsFindFiles(temp / "data/data*.tmp").size()); }

    TempDir temp;
    OsManualClock clock;
    std::unique_ptr<CEngine> engine;
};
