// Times the geometry writers of the --modern output on their own: every
// shape of a .shp is read once (SHAPEFILE_ALL_SHAPES) and kept in memory,
// then each writer turns all of them into text, record by record into one
// reused string as the writer of the output does, for several interleaved
// rounds. The time is the processor time of the process (one thread), so
// that other work on a busy machine counts less than on a wall clock.
// Prints one Markdown row per writer: median seconds, records/s, output
// megabytes/s and average characters per record.
//
//     geometry_writers FILE.shp [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "owners.h"
#include "wkb.h"
#include "wkt.h"

namespace {

using rirezeda::geometry;
using rirezeda::geometry_owner;

struct writer {
    const char* name;
    bool (*write)(const geometry*, std::string&);
    std::vector<double> seconds;
    std::size_t characters = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: geometry_writers FILE.shp [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 5;
    if (rounds < 1) {
        std::fprintf(stderr, "geometry_writers: ROUNDS must be a positive integer\n");
        return 2;
    }
    const rirezeda::shp_owner reader(rirezeda::shp_init(rirezeda::SHAPEFILE_ALL_SHAPES));
    if (!reader || rirezeda::shp_open(reader.get(), argv[1], 'r') < 0) {
        return 1;
    }
    std::vector<geometry_owner> shapes;
    while (geometry_owner g{rirezeda::shp_read_next(reader.get())}) {
        shapes.push_back(std::move(g));
    }
    if (reader->failed || shapes.empty()) {
        std::fprintf(stderr, "geometry_writers: %s did not read to its end\n", argv[1]);
        return 1;
    }

    writer writers[] = {{"exact WKT (wkt_write_exact)", rirezeda::wkt_write_exact, {}, 0},
                        {"WKB hex (wkb_write_hex)", rirezeda::wkb_write_hex, {}, 0},
                        {"WKB bytes (wkb_write)", rirezeda::wkb_write, {}, 0}};
    std::string out;
    for (int round = 0; round < rounds; ++round) {
        // The first writer of a round changes, so none always runs first.
        for (std::size_t k = 0; k < std::size(writers); ++k) {
            writer& w = writers[(k + static_cast<std::size_t>(round)) % std::size(writers)];
            std::size_t characters = 0;
            const std::clock_t start = std::clock();
            for (const geometry_owner& g : shapes) {
                out.clear();
                if (!w.write(g.get(), out)) {
                    return 1;
                }
                characters += out.size();
            }
            w.seconds.push_back(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
            w.characters = characters;
        }
    }

    std::printf("%zu records from %s, median processor time of %d interleaved rounds\n\n", shapes.size(), argv[1],
                rounds);
    std::printf("| writer | median s | records/s | output MB/s | characters a record | min-max s |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const writer& w : writers) {
        const double seconds = median(w.seconds);
        const auto [low, high] = std::minmax_element(w.seconds.begin(), w.seconds.end());
        std::printf("| %s | %.4f | %.0f | %.0f | %.1f | %.4f-%.4f |\n", w.name, seconds,
                    static_cast<double>(shapes.size()) / seconds,
                    static_cast<double>(w.characters) / seconds / 1e6,
                    static_cast<double>(w.characters) / static_cast<double>(shapes.size()), *low, *high);
    }
    return 0;
}
