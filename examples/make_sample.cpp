// Writes the bundled sample set (sample.shp, .shx, .dbf) into the directory
// named on the command line; tests check the committed files against it.
#include <cstdio>

#include "sample_set.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample DIRECTORY\n");
        return 1;
    }
    fixture::write_sample(argv[1]);
    return 0;
}
