#pragma once
#include <deque>
#include <string>
#include <utility>

// Lines a part of the local store has for the game's log (a damaged file, a
// failed write), handed to the online object in order through TakeLogLine.
class LocalStoreNotes {
public:
    void Add(std::string line) { lines.push_back(std::move(line)); }
    bool Take(std::string& line) {
        if (lines.empty())
            return false;
        line = std::move(lines.front());
        lines.pop_front();
        return true;
    }

private:
    std::deque<std::string> lines;
};
