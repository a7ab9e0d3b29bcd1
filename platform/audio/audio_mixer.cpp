/*
 * Mixes the playing buffers in software into interleaved 16-bit stereo or, when it has a clock,
 * only moves their positions on by the time that has passed. Shared state is guarded by the
 * mixer's one mutex; methods ending in Locked expect the caller to hold it. Positions are 64-bit
 * fixed point, with the frame index in the upper 32 bits and the fraction in the lower. A buffer
 * stays in one list while it exists and in a second while it plays, and remembers its index in
 * both. Duplicates share one counted block of samples.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/os/clock.h"

namespace {

// Brings a sample to the range -1 up to just below 1. For 8 bits, 0 gives -1, 128 gives 0 and 255
// about 0.992; for 16 bits, the bytes 00 80 give -32768 and so -1.
template <int Bits>
inline float ReadSample(const uint8_t* p) {
    if constexpr (Bits == 8)
        return (float(p[0]) - 128.0f) * (1.0f / 128.0f);
    else
        return float(int16_t(uint16_t(p[0] | p[1] << 8))) * (1.0f / 32768.0f);
}

// Sums frames of one buffer into the block, interpolating between neighbouring
// frames; answers early when a buffer played once reaches its end.
template <int Bits, int Channels>
void SumFrames(const uint8_t* data, uint32_t frameCount, uint64_t& position, uint64_t step, bool looping,
               float gainLeft, float gainRight, float* block, uint32_t frames) {
    constexpr size_t kSampleBytes = Bits / 8;
    constexpr size_t kFrameBytes = kSampleBytes * Channels;
    const uint64_t end = uint64_t(frameCount) << 32;
    for (uint32_t i = 0; i < frames; ++i) {
        if (position >= end) {
            // Position stays at or past the end here, which is how MixBuffer learns that the
            // buffer has finished.
            if (!looping)
                return;
            // The remainder keeps the overshoot, so a loop does not drift: in a buffer of 100
            // frames, position 100.25 goes on at 0.25. It also holds when one step is longer than
            // the whole buffer.
            position %= end;
        }
        const uint32_t index = uint32_t(position >> 32);
        uint32_t next = index + 1;
        // The last frame has no neighbour. A loop blends it into frame 0 so that the seam is
        // smooth; a buffer played once blends it with itself, so nothing past the samples is read.
        if (next >= frameCount)
            next = looping ? 0 : index;
        // The low 32 bits are the way to the next frame: 0x80000000 gives 0.5, halfway between the
        // two.
        const float t = float(uint32_t(position)) * (1.0f / 4294967296.0f);
        const uint8_t* a = data + index * kFrameBytes;
        const uint8_t* b = data + next * kFrameBytes;
        const float left0 = ReadSample<Bits>(a);
        const float left = left0 + (ReadSample<Bits>(b) - left0) * t;
        float right = left;
        if constexpr (Channels == 2) {
            const float right0 = ReadSample<Bits>(a + kSampleBytes);
            right = right0 + (ReadSample<Bits>(b + kSampleBytes) - right0) * t;
        }
        block[2 * i] += left * gainLeft;
        block[2 * i + 1] += right * gainRight;
        position += step;
    }
}

}  // namespace

// ---- buffers ----

MixerBuffer::MixerBuffer(AudioMixer& owner, AudioSamples* shared, const AudioFormat& bufferFormat,
                         uint32_t bufferFlags)
    : mixer(owner), samples(shared), format(bufferFormat), flags(bufferFlags),
      frameCount(shared->size / bufferFormat.blockAlign), frequency(bufferFormat.samplesPerSecond) {}

void MixerBuffer::UpdateGains() {
    const float gain = AudioMixer::VolumeGain(volume);
    gainLeft = pan > 0 ? gain * AudioMixer::VolumeGain(-pan) : gain;
    gainRight = pan < 0 ? gain * AudioMixer::VolumeGain(pan) : gain;
}

bool MixerBuffer::Lock(void** data, uint32_t* size) {
    std::lock_guard lock(mixer.mutex);
    *data = samples->bytes;
    *size = samples->size;
    return samples->bytes != nullptr;
}

bool MixerBuffer::Play(bool loop) {
    std::lock_guard lock(mixer.mutex);
    // The time up to now is settled before the buffer starts; otherwise the next catch-up would
    // move it by frames from before it played.
    mixer.CatchUpLocked();
    looping = loop;
    mixer.StartLocked(*this);
    return true;
}

void MixerBuffer::Stop() {
    std::lock_guard lock(mixer.mutex);
    mixer.CatchUpLocked();
    mixer.StopLocked(*this);
}

uint32_t MixerBuffer::GetStatus() {
    std::lock_guard lock(mixer.mutex);
    // A buffer played once may have reached its end since the last call, and has to be stopped
    // before its state is read.
    mixer.CatchUpLocked();
    if (!playing)
        return 0;
    return kAudioStatusPlaying | (looping ? kAudioStatusLooping : 0);
}

bool MixerBuffer::SetVolume(int32_t value) {
    if (!(flags & kAudioCtrlVolume) || value < kAudioVolumeMin || value > kAudioVolumeMax)
        return false;
    std::lock_guard lock(mixer.mutex);
    mixer.CatchUpLocked();
    volume = value;
    UpdateGains();
    return true;
}

int32_t MixerBuffer::GetVolume() {
    std::lock_guard lock(mixer.mutex);
    return volume;
}

bool MixerBuffer::SetPan(int32_t value) {
    if (!(flags & kAudioCtrlPan) || value < kAudioPanLeft || value > kAudioPanRight)
        return false;
    std::lock_guard lock(mixer.mutex);
    mixer.CatchUpLocked();
    pan = value;
    UpdateGains();
    return true;
}

int32_t MixerBuffer::GetPan() {
    std::lock_guard lock(mixer.mutex);
    return pan;
}

bool MixerBuffer::SetFrequency(uint32_t value) {
    if (!(flags & kAudioCtrlFrequency))
        return false;
    // Replaced before the range check, which would refuse 0.
    if (value == kAudioFrequencyOriginal)
        value = format.samplesPerSecond;
    if (value < kAudioFrequencyMin || value > kAudioFrequencyMax)
        return false;
    std::lock_guard lock(mixer.mutex);
    // Frames already due are counted at the old frequency; the new one applies from here on.
    mixer.CatchUpLocked();
    frequency = value;
    return true;
}

uint32_t MixerBuffer::GetFrequency() {
    std::lock_guard lock(mixer.mutex);
    return frequency;
}

bool MixerBuffer::SetCurrentPosition(uint32_t byteOffset) {
    if (byteOffset >= samples->size)
        return false;
    std::lock_guard lock(mixer.mutex);
    mixer.CatchUpLocked();
    // Rounds down to a whole frame and stays on the last one. With 10 bytes and frames of 4 there
    // are 2 whole frames, so offset 9 gives 9 / 4 = 2 and is held at frame 1.
    position = uint64_t(std::min(byteOffset / format.blockAlign, frameCount - 1)) << 32;
    return true;
}

uint32_t MixerBuffer::GetCurrentPosition() {
    std::lock_guard lock(mixer.mutex);
    mixer.CatchUpLocked();
    return uint32_t(position >> 32) * format.blockAlign;
}

// The buffer is deleted inside ReleaseLocked. The guard can still unlock afterwards because the
// mutex belongs to the mixer, but no member may be touched after that call.
void MixerBuffer::Release() {
    std::lock_guard lock(mixer.mutex);
    mixer.ReleaseLocked(*this);
}

// ---- mixer ----

AudioMixer::AudioMixer(uint32_t outputRate, OsClock* timeSource) : rate(outputRate), clock(timeSource) {
    // AddLocked stops at this number and a buffer is in the playing list at most once, so neither
    // list has to grow later.
    buffers.reserve(kAudioMaxBuffers);
    playing.reserve(kAudioMaxBuffers);
    if (clock)
        clockStart = clock->PerformanceCounter();
}

AudioMixer::~AudioMixer() {
    std::lock_guard lock(mutex);
    while (!buffers.empty())
        ReleaseLocked(*buffers.back());
}

// Turns hundredths of a decibel into a factor: 0 gives 1, -2000 gives 0.1 and -10000 gives
// 0.00001.
float AudioMixer::VolumeGain(int32_t volume) { return float(std::pow(10.0, double(volume) / 2000.0)); }

// Also protects the arithmetic: a format that passes has a blockAlign of 1, 2 or 4, so dividing by
// it is defined. Stereo at 16 bits must have 4.
bool AudioMixer::IsPlayableFormat(const AudioFormat& format) {
    return format.formatTag == kAudioFormatPcm && (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
           format.blockAlign == format.channels * format.bitsPerSample / 8 &&
           format.samplesPerSecond >= kAudioFrequencyMin && format.samplesPerSecond <= kAudioFrequencyMax;
}

IAudioBuffer* AudioMixer::CreateBuffer(const AudioFormat& format, uint32_t size, uint32_t flags) {
    // The size covers at least one frame, so frameCount is never 0 and the remainders taken by the
    // loop length are defined.
    if (!IsPlayableFormat(format) || size < kAudioBufferSizeMin || size > kAudioBufferSizeMax ||
        size < format.blockAlign)
        return nullptr;
    // The sample memory can be large (a whole music track): it is taken
    // before the lock, so that mixing never waits for it.
    AudioSamples* samples = new (std::nothrow) AudioSamples;
    if (!samples)
        return nullptr;
    samples->bytes = new (std::nothrow) uint8_t[size];
    if (!samples->bytes) {
        delete samples;
        return nullptr;
    }
    // 8-bit samples are unsigned with their middle at 0x80; zeros would be the lowest level, not
    // silence.
    std::memset(samples->bytes, format.bitsPerSample == 8 ? 0x80 : 0, size);
    samples->size = size;
    std::lock_guard lock(mutex);
    MixerBuffer* buffer = AddLocked(samples, format, flags);
    // No buffer has taken the samples yet, so their user count is still 0 and they must be freed
    // here.
    if (!buffer) {
        delete[] samples->bytes;
        delete samples;
    }
    return buffer;
}

IAudioBuffer* AudioMixer::DuplicateBuffer(IAudioBuffer* original) {
    MixerBuffer* source = static_cast<MixerBuffer*>(original);
    // Refuses null and a buffer of another mixer, whose samples are counted under a different
    // mutex.
    if (!source || &source->mixer != this)
        return nullptr;
    std::lock_guard lock(mutex);
    MixerBuffer* copy = AddLocked(source->samples, source->format, source->flags);
    if (!copy)
        return nullptr;
    copy->volume = source->volume;
    copy->pan = source->pan;
    copy->frequency = source->frequency;
    // The copied volume and pan have no effect until the gains are worked out from them.
    copy->UpdateGains();
    return copy;
}

MixerBuffer* AudioMixer::AddLocked(AudioSamples* samples, const AudioFormat& format, uint32_t flags) {
    if (int32_t(buffers.size()) >= kAudioMaxBuffers)
        return nullptr;
    MixerBuffer* buffer = new (std::nothrow) MixerBuffer(*this, samples, format, flags);
    if (!buffer)
        return nullptr;
    // Counted only once the buffer exists, so a failed call leaves the samples' count as it was.
    samples->users++;
    buffer->bufferIndex = int32_t(buffers.size());
    buffers.push_back(buffer);
    return buffer;
}

void AudioMixer::ReleaseLocked(MixerBuffer& buffer) {
    // Comes first, so the playing list does not keep a pointer to a deleted buffer.
    StopLocked(buffer);
    MixerBuffer* last = buffers.back();
    // The last entry fills the gap, which avoids a search and a shift: releasing A from A, B, C
    // leaves C, B. The order of the list therefore means nothing. If the buffer is itself the
    // last, it is written over itself and then popped.
    buffers[size_t(buffer.bufferIndex)] = last;
    last->bufferIndex = buffer.bufferIndex;
    buffers.pop_back();
    AudioSamples* samples = buffer.samples;
    if (--samples->users == 0) {
        delete[] samples->bytes;
        delete samples;
    }
    delete &buffer;
}

void AudioMixer::StartLocked(MixerBuffer& buffer) {
    buffer.playing = true;
    // Already in the list: a second entry would mix the buffer twice and move it on at double
    // speed.
    if (buffer.playingIndex >= 0)
        return;
    buffer.playingIndex = int32_t(playing.size());
    playing.push_back(&buffer);
}

void AudioMixer::StopLocked(MixerBuffer& buffer) {
    buffer.playing = false;
    if (buffer.playingIndex < 0)
        return;
    MixerBuffer* last = playing.back();
    playing[size_t(buffer.playingIndex)] = last;
    last->playingIndex = buffer.playingIndex;
    playing.pop_back();
    // Must follow the index update above: when the buffer is itself the last entry, that line has
    // just written its old index back.
    buffer.playingIndex = -1;
}

bool AudioMixer::SetMasterVolume(int32_t volume) {
    if (volume < kAudioVolumeMin || volume > kAudioVolumeMax)
        return false;
    std::lock_guard lock(mutex);
    CatchUpLocked();
    masterVolume = volume;
    masterGain = VolumeGain(volume);
    return true;
}

int32_t AudioMixer::GetPlayingCount() {
    std::lock_guard lock(mutex);
    CatchUpLocked();
    return int32_t(playing.size());
}

int32_t AudioMixer::GetBufferCount() {
    std::lock_guard lock(mutex);
    return int32_t(buffers.size());
}

uint64_t AudioMixer::GetMixedFrames() {
    std::lock_guard lock(mutex);
    CatchUpLocked();
    return mixedFrames;
}

// Source frames per output frame in the same fixed point: 22050 Hz at an output rate of 44100
// gives 0.5, or 2^31. Even 200000 Hz shifted by 32 bits fits in 64.
uint64_t AudioMixer::StepOf(const MixerBuffer& buffer) const { return (uint64_t(buffer.frequency) << 32) / rate; }

void AudioMixer::CatchUpLocked() {
    if (!clock)
        return;
    const int64_t elapsed = clock->PerformanceCounter() - clockStart;
    if (elapsed <= 0)
        return;
    // Worked out from the start of the clock, not added up call by call, so rounding losses do not
    // pile up. At 48000 Hz, 10 ms after the start gives 480 frames. The product is taken in 128
    // bits because it can outgrow 64 after a long run.
    const uint64_t due = uint64_t((unsigned __int128)elapsed * rate / uint64_t(OsPerformanceFrequency()));
    if (due <= mixedFrames)
        return;
    const uint64_t frames = due - mixedFrames;
    mixedFrames = due;
    // No output: each buffer moves to where the heard frames leave it.
    for (size_t i = playing.size(); i-- > 0;) {
        MixerBuffer& buffer = *playing[i];
        const uint64_t end = uint64_t(buffer.frameCount) << 32;
        const unsigned __int128 target = buffer.position + (unsigned __int128)StepOf(buffer) * frames;
        if (target < end) {
            buffer.position = uint64_t(target);
        } else if (buffer.looping) {
            buffer.position = uint64_t(target % end);
        } else {
            // Rewound as in MixBuffer, so a later Play starts from the beginning.
            buffer.position = 0;
            StopLocked(buffer);
        }
    }
}

void AudioMixer::Mix(int16_t* output, uint32_t frames) {
    std::lock_guard lock(mutex);
    MixLocked(output, frames);
}

// Picks the loop for the sample format once per buffer, which keeps that choice out of the work on
// each frame.
void AudioMixer::MixBuffer(MixerBuffer& buffer, float* sums, uint32_t frames) {
    const uint8_t* data = buffer.samples->bytes;
    const uint64_t step = StepOf(buffer);
    const bool stereo = buffer.format.channels == 2;
    if (buffer.format.bitsPerSample == 16) {
        if (stereo)
            SumFrames<16, 2>(data, buffer.frameCount, buffer.position, step, buffer.looping, buffer.gainLeft,
                             buffer.gainRight, sums, frames);
        else
            SumFrames<16, 1>(data, buffer.frameCount, buffer.position, step, buffer.looping, buffer.gainLeft,
                             buffer.gainRight, sums, frames);
    } else {
        if (stereo)
            SumFrames<8, 2>(data, buffer.frameCount, buffer.position, step, buffer.looping, buffer.gainLeft,
                            buffer.gainRight, sums, frames);
        else
            SumFrames<8, 1>(data, buffer.frameCount, buffer.position, step, buffer.looping, buffer.gainLeft,
                            buffer.gainRight, sums, frames);
    }
    // Also catches a buffer whose last frame was the last of this pass, so it does not count as
    // playing until the next one.
    if (!buffer.looping && buffer.position >= uint64_t(buffer.frameCount) << 32) {
        buffer.position = 0;
        StopLocked(buffer);
    }
}

void AudioMixer::MixLocked(int16_t* output, uint32_t frames) {
    while (frames > 0) {
        // Longer requests are split into passes of at most kChunkFrames, the amount of sums
        // handled in the block at a time.
        const uint32_t pass = std::min(frames, kChunkFrames);
        std::fill_n(block, 2 * pass, 0.0f);
        // Backwards, so a buffer that ends and leaves the list is never skipped.
        for (size_t i = playing.size(); i-- > 0;)
            MixBuffer(*playing[i], block, pass);
        for (uint32_t s = 0; s < 2 * pass; ++s) {
            // Several loud buffers can add up past full scale, and converting an out-of-range
            // float to int16_t is undefined. A sum of 1.5 at full master gain becomes 49152 and is
            // held at 32767.
            const float value = std::clamp(block[s] * masterGain * 32768.0f, -32768.0f, 32767.0f);
            output[s] = int16_t(value);
        }
        output += 2 * pass;
        frames -= pass;
        mixedFrames += pass;
    }
}
