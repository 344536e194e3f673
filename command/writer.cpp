#include "writer.h"

#include "classic_writer.h"
#include "modern_writer.h"

std::unique_ptr<writer> writer_make(const options& options, output& out)
{
    if (options.modern()) return std::make_unique<modern_writer>(options, out);
    return std::make_unique<classic_writer>(options, out);
}
