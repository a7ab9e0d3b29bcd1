#pragma once
// Where two runs' hash logs part: the game's own log (one "<frame> <hash>"
// line per frame that ran, KELTO_HASH_LOG) names the first frame; the detail
// log written beside it (KELTO_HASH_DETAIL_LOG: per frame a
// "frame <n> <hash>" line, then one "<object>\t<hash>" line per object) names
// the first object.

#include <cstddef>
#include <sstream>
#include <string>

struct HashLogDifference {
    bool found = false;
    size_t line = 0;      // 1-based line of the first difference
    std::string frame;    // its frame number as written; "" past the end of a log
    std::string first;    // the line of each log; "" where a log ended
    std::string second;
};

// The first line on which the two logs differ; found is false when they are
// equal.
inline HashLogDifference FirstDifferentLine(const std::string& a, const std::string& b) {
    std::istringstream left(a);
    std::istringstream right(b);
    HashLogDifference result;
    for (size_t line = 1;; ++line) {
        std::string x, y;
        const bool moreLeft = static_cast<bool>(std::getline(left, x));
        const bool moreRight = static_cast<bool>(std::getline(right, y));
        if (!moreLeft && !moreRight)
            return result;
        if (moreLeft && moreRight && x == y)
            continue;
        result.found = true;
        result.line = line;
        result.first = moreLeft ? x : "";
        result.second = moreRight ? y : "";
        const std::string& any = moreLeft ? x : y;
        result.frame = any.substr(0, any.find(' '));
        return result;
    }
}

// "frame <n>: <object> <hash> against <hash>" for the first object whose
// hash differs in the two detail logs, "frame <n>: <object> only in one run"
// when the object lists differ, "" when the logs are equal.
inline std::string FirstDifferingObject(const std::string& a, const std::string& b) {
    std::istringstream left(a);
    std::istringstream right(b);
    const auto frameOf = [](const std::string& line) {
        return line.rfind("frame ", 0) == 0 ? line.substr(6, line.find(' ', 6) - 6) : std::string();
    };
    std::string frame = "?";
    for (;;) {
        std::string x, y;
        const bool moreLeft = static_cast<bool>(std::getline(left, x));
        const bool moreRight = static_cast<bool>(std::getline(right, y));
        if (!moreLeft && !moreRight)
            return "";
        // Headers of one frame differ in the frame's hash only; the objects
        // under them tell which.
        if (moreLeft && moreRight && (x == y || (!frameOf(x).empty() && frameOf(x) == frameOf(y)))) {
            if (!frameOf(x).empty())
                frame = frameOf(x);
            continue;
        }
        const auto label = [](const std::string& line) { return line.substr(0, line.find('\t')); };
        const auto hash = [](const std::string& line) {
            const size_t tab = line.find('\t');
            return tab == std::string::npos ? std::string() : line.substr(tab + 1);
        };
        const bool entryLeft = moreLeft && x.find('\t') != std::string::npos;
        const bool entryRight = moreRight && y.find('\t') != std::string::npos;
        if (entryLeft && entryRight && label(x) == label(y))
            return "frame " + frame + ": " + label(x) + " " + hash(x) + " against " + hash(y);
        if (!moreLeft || !moreRight)
            return "frame " + frame + ": one run ends here";
        return "frame " + frame + ": " + (entryLeft ? label(x) : label(y)) + " only in one run";
    }
}

// A hash log line of a pass that ran no frame: "<frame> paused" (a single-
// player pause: the pass drew from the gameplay generator) or "<frame>
// stalled" (the lockstep queue held it, or multiplayer: it drew nothing).
inline bool IsUnrunMark(const std::string& line) {
    const size_t blank = line.find(' ');
    return blank != std::string::npos && (line.compare(blank + 1, std::string::npos, "paused") == 0 ||
                                          line.compare(blank + 1, std::string::npos, "stalled") == 0);
}

// The frames both runs ran, compared in order: unrun marks are passed over,
// but where the runs paused differently after the level's first frame (the
// one that seeds the generator) their generators part by design, and the
// comparison ends there. found names the first ran frame that differs;
// comparedFrames counts the frames that agreed; pausedApartAt is the frame
// after which the runs paused differently, "" when they never did.
struct RanFrameComparison {
    HashLogDifference difference;
    size_t comparedFrames = 0;
    std::string pausedApartAt;
};

inline RanFrameComparison CompareRanFrames(const std::string& a, const std::string& b) {
    struct Reader {
        std::istringstream lines;
        size_t line = 0;
        // The next ran frame's line and the paused passes before it; false at the end.
        bool Next(std::string& frame, int32_t& paused) {
            paused = 0;
            while (std::getline(lines, frame)) {
                ++line;
                if (!IsUnrunMark(frame))
                    return true;
                paused += frame.compare(frame.find(' ') + 1, std::string::npos, "paused") == 0 ? 1 : 0;
            }
            frame.clear();
            return false;
        }
    };
    Reader left{std::istringstream(a)}, right{std::istringstream(b)};
    RanFrameComparison result;
    std::string lastAgreed;
    for (;;) {
        std::string x, y;
        int32_t pausedX = 0, pausedY = 0;
        const bool moreLeft = left.Next(x, pausedX);
        const bool moreRight = right.Next(y, pausedY);
        if (result.comparedFrames > 0 && pausedX != pausedY) {
            result.pausedApartAt = lastAgreed.substr(0, lastAgreed.find(' '));
            return result;
        }
        if (!moreLeft && !moreRight)
            return result;
        if (moreLeft && moreRight && x == y) {
            result.comparedFrames++;
            lastAgreed = x;
            continue;
        }
        HashLogDifference& difference = result.difference;
        difference.found = true;
        difference.line = left.line;
        difference.first = x;
        difference.second = y;
        const std::string& any = moreLeft ? x : y;
        difference.frame = any.substr(0, any.find(' '));
        return result;
    }
}

// "" when the two runs' hash logs agree on every frame both ran (see
// CompareRanFrames); otherwise where they part: the first frame as the hash
// logs tell it, and the first differing object as the detail logs
// (KELTO_HASH_DETAIL_LOG) tell it.
inline std::string DescribeRunDifference(const std::string& hashLogA, const std::string& hashLogB,
                                         const std::string& detailA, const std::string& detailB) {
    const HashLogDifference first = CompareRanFrames(hashLogA, hashLogB).difference;
    if (!first.found)
        return "";
    std::string text = "the runs part at frame " + first.frame + " (\"" + first.first + "\" against \"" +
                       first.second + "\")";
    const std::string object = FirstDifferingObject(detailA, detailB);
    return text + (object.empty() ? "; their detail logs agree" : "; first differing object: " + object);
}
