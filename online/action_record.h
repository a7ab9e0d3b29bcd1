#pragma once
#include <cstdint>

#include "engine/core/little_endian.h"

// The 12-byte little-endian input record of one player and frame: what the
// lockstep queue sends to every peer and reads back from every peer.
//   0 u8  player slot 0..7 (kStartMarkerSlot marks the start marker)
//   1 i8  horizontal axis -127..127
//   2 i8  vertical axis -127..127
//   3 u8  button bits (kRecordButton*)
//   4 u8  parameter byte
//   5 i8  the sender's lag stamp -100..100
//   6 u16 0
//   8 u32 frame on which the record applies
struct CActionRecord {
    static constexpr int kSize = 12;
    uint8_t bytes[kSize];

    uint8_t Slot() const { return bytes[0]; }
    int8_t Horizontal() const { return int8_t(bytes[1]); }
    int8_t Vertical() const { return int8_t(bytes[2]); }
    uint8_t Buttons() const { return bytes[3]; }
    // Byte 4 with bytes 6 and 7 above it: 24 bits, so that a sync check
    // compares more than one byte of the peers' values.
    uint32_t Parameter() const { return uint32_t(bytes[4]) | uint32_t(bytes[6]) << 8 | uint32_t(bytes[7]) << 16; }
    void SetParameter(uint32_t value) {
        bytes[4] = uint8_t(value);
        bytes[6] = uint8_t(value >> 8);
        bytes[7] = uint8_t(value >> 16);
    }
    int8_t LagStamp() const { return int8_t(bytes[5]); }
    uint32_t Frame() const { return ReadLittleU32(bytes + 8); }
    void SetFrame(uint32_t frame) { WriteLittleU32(bytes + 8, frame); }
};
static_assert(sizeof(CActionRecord) == CActionRecord::kSize);

// Slot byte of the start marker; the transport consumes it itself.
constexpr uint8_t kStartMarkerSlot = 100;
// Slot byte of a departure word: byte 1 the departed player's slot, byte 2
// the round (from 1), byte 3 kDepartureAgreed when the frame word is the
// agreed last frame of his input, else 0 and the frame word the highest last
// frame the sender has heard of in the round before (its own in round 1).
// The transport consumes it itself.
constexpr uint8_t kDepartureReportSlot = 101;
constexpr uint8_t kDepartureAgreed = 1;
// Rounds are 1 to kDepartureRounds - 1: a round after the first comes only
// when a player fell silent in the one before, so eight players need fewer.
constexpr uint32_t kDepartureRounds = 16;

// Slot byte of a part of a state hash: byte 1 the part (0 the low half, 1
// the high half), bytes 4 to 7 the half, the frame word the frame whose
// state it hashes. The lockstep queue consumes it itself.
constexpr uint8_t kFrameHashSlot = 102;

// Button bits of byte 3.
constexpr uint8_t kRecordButtonShoot = 1;        // code 4
constexpr uint8_t kRecordButtonDash = 2;         // code 5
constexpr uint8_t kRecordButtonSpeedUpText = 4;  // code 6
constexpr uint8_t kRecordButtonCommandOff = 8;   // code 7, value 0
constexpr uint8_t kRecordButtonCommandOn = 16;   // code 7, value 1
constexpr uint8_t kRecordButtonSkip = 32;        // code 8

// A record as it came in, with who sent it (the local user for the loop-back).
struct CReceivedRecord {
    CActionRecord record;
    uint64_t sender;
};
