// Builds the game's data set: databuild <data folder> <output .rcf> <work folder>
#include <cstdio>

#include "tools/databuild/data_set.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: databuild <data folder> <output .rcf> <work folder>\n");
        return 2;
    }
    return BuildDataSet(argv[1], argv[2], argv[3]) ? 0 : 1;
}
