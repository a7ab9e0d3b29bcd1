#pragma once
// Checks on the lines a run of the program leaves (its log, its menu trace),
// where other lines may stand between the expected ones.
#include <sstream>
#include <string>
#include <vector>

// The lines of the trace without their frame numbers.
inline std::vector<std::string> TraceEvents(const std::string& trace) {
    std::vector<std::string> out;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line))
        out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

// True when every expected line occurs, in this order; the first one missing
// goes to missing when given.
inline bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& expected,
                    std::string* missing = nullptr) {
    size_t next = 0;
    for (const std::string& event : events)
        if (next < expected.size() && event == expected[next])
            next++;
    if (next < expected.size() && missing)
        *missing = expected[next];
    return next == expected.size();
}
