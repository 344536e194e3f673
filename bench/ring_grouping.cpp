// Times the grouping of a polygon's rings (geometry_group_rings) on polygons
// of 10,000, 100,000 and 1,000,000 parts, in two layouts:
//   strip: small squares side by side in one row, every one an outer ring
//          (each ring's box lies beside the others', none holds another);
//   lakes: one large ring of 4,096 vertices around a grid of small
//          squares drawn counter-clockwise, its holes.
// Prints a Markdown table of the median of the rounds; the time per part
// staying flat as the parts grow tenfold shows near-linear growth.
//
//     build/release/ring_grouping_bench [ROUNDS]     (default 3)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry_assembly.h"

using rirezeda::linearring;
using rirezeda::point;
using rirezeda::ring_group;

namespace {

linearring square(double x0, double y0, double side, bool clockwise)
{
    linearring ring;
    if (clockwise) {
        ring.points = {{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}, {x0, y0}};
    } else {
        ring.points = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}};
    }
    rirezeda::geometry_ring_measure(ring);
    return ring;
}

std::vector<linearring> strip(std::size_t parts)
{
    std::vector<linearring> rings;
    rings.reserve(parts);
    for (std::size_t k = 0; k < parts; ++k) {
        rings.push_back(square(static_cast<double>(k), 0, 0.8, true));
    }
    return rings;
}

std::vector<linearring> lakes(std::size_t parts)
{
    constexpr std::size_t VERTICES = 4096;
    const double pi = std::acos(-1.0);
    const std::size_t count = parts - 1;
    std::size_t side = 1;
    while (side * side < count) {
        ++side;
    }
    // The grid fills the square inscribed in the circle, with room to spare.
    const double radius = 0.75 * static_cast<double>(side);
    std::vector<linearring> rings(1);
    for (std::size_t k = 0; k <= VERTICES; ++k) {
        const double angle = -2 * pi * static_cast<double>(k % VERTICES) / VERTICES;  // clockwise
        rings[0].points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    rirezeda::geometry_ring_measure(rings[0]);
    const double start = -0.5 * static_cast<double>(side);
    for (std::size_t k = 0; k < count; ++k) {
        rings.push_back(
            square(start + static_cast<double>(k % side), start + static_cast<double>(k / side), 0.5, false));
    }
    return rings;
}

// The grouping each layout must give: how many polygons, how many holes.
bool as_expected(const char* layout, std::size_t parts, const std::vector<ring_group>& groups)
{
    if (std::string(layout) == "strip") {
        return groups.size() == parts;
    }
    return groups.size() == 1 && groups[0].holes.size() == parts - 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("Medians of %d rounds of geometry_group_rings, one thread; rings built beforehand.\n\n", rounds);
    std::printf("| layout | parts | median s | µs per part | min–max s |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    for (const char* layout : {"strip", "lakes"}) {
        for (const std::size_t parts : {std::size_t{10'000}, std::size_t{100'000}, std::size_t{1'000'000}}) {
            const std::vector<linearring> rings = std::string(layout) == "strip" ? strip(parts) : lakes(parts);
            std::vector<double> seconds;
            for (int round = 0; round < rounds; ++round) {
                std::vector<ring_group> groups;
                const auto begin = std::chrono::steady_clock::now();
                const bool grouped = rirezeda::geometry_group_rings(rings, groups);
                const auto end = std::chrono::steady_clock::now();
                if (!grouped || !as_expected(layout, parts, groups)) {
                    std::fprintf(stderr, "%s of %zu parts: grouped wrongly\n", layout, parts);
                    return 1;
                }
                seconds.push_back(std::chrono::duration<double>(end - begin).count());
            }
            std::sort(seconds.begin(), seconds.end());
            const double median = seconds[seconds.size() / 2];
            std::printf("| %s | %zu | %.3f | %.2f | %.3f–%.3f |\n", layout, parts, median,
                        1e6 * median / static_cast<double>(parts), seconds.front(), seconds.back());
            std::fflush(stdout);
        }
    }
    return 0;
}
