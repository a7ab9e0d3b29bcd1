#pragma once
#include <cstdint>
#include <string>

#include "game/state_request.h"

// A level asked for at start-up by KELTO_PLAY_LEVEL=<sequence>/<level>, for
// tests and development: the state switch plays it instead of showing the
// main menu first.
struct PlayLevelRequest {
    char collectionName[kRequestNameSize] = {};  // the sequence, as the state request holds it
    char levelName[kRequestNameSize] = {};
};

// Longest value read: both names at their longest and the separator.
constexpr size_t kMaxPlayLevelText = 2 * (kRequestNameSize - 1) + 1;

// Reads "<sequence>/<level>": exactly one "/", both names non-empty, shorter
// than kRequestNameSize, printable ASCII. false with the reason in error.
bool ParsePlayLevel(const std::string& text, PlayLevelRequest& out, std::string& error);
// 1 with the request when KELTO_PLAY_LEVEL holds a valid value; 0 when it is
// unset; -1 with the reason in error when it is set but not valid.
int32_t ReadPlayLevelRequest(PlayLevelRequest& out, std::string& error);
// Play driven by recorded input or a requested level (KELTO_INPUT_SCRIPT or
// KELTO_PLAY_LEVEL set): single-player levels start from a fixed seed instead
// of the clock, so two such runs are alike frame by frame.
bool IsRecordedRun();
constexpr uint32_t kRecordedRunSeed = 1;
