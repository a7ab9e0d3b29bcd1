#pragma once
// The local unit's track as kelto_sim writes it (KELTO_SIM_UNIT_TRACK): one
// line per frame of play, "<frame> <x> <y> <shell level> <drones>".

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

struct TrackPoint {
    uint32_t frame = 0;
    float x = 0.0f, y = 0.0f;
    int32_t level = 0;   // the unit's shell level
    int32_t drones = 0;  // its living drones
};

inline std::vector<TrackPoint> ParseUnitTrack(const std::string& text) {
    std::vector<TrackPoint> track;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        TrackPoint point;
        if (fields >> point.frame >> point.x >> point.y >> point.level >> point.drones)
            track.push_back(point);
    }
    return track;
}

// How far right the unit went: the largest x less the first.
inline float RightwardTravel(const std::string& track) {
    const std::vector<TrackPoint> points = ParseUnitTrack(track);
    float most = -1e9f;
    for (const TrackPoint& point : points)
        most = point.x > most ? point.x : most;
    return points.empty() ? 0.0f : most - points.front().x;
}
