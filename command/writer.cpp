#include "writer.h"

#include "classic_writer.h"
#include "modern_writer.h"
#include "server_writer.h"

std::unique_ptr<writer> writer_make(const options& options, output& out, progress_line& progress,
                                    std::vector<std::unique_ptr<server_connection>> connections)
{
    if (options.direct()) return std::make_unique<server_writer>(options, std::move(connections), progress);
    if (options.modern()) return std::make_unique<modern_writer>(options, out);
    return std::make_unique<classic_writer>(options, out);
}
