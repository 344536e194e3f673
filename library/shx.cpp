/*
 * Reads the .shx index of a shapefile set. shx_open stores the path and mode, opens the file,
 * reads the header through _sh_header_read and rewinds to entry 0. After that, shx_read_next turns
 * each 8-byte entry into a heap shx_record, doubling its big-endian word counts into bytes.
 * shx_survey_read scans every entry in one pass, then rewinds. `position` follows the entry number
 * through seeks and reads, and `failed` records an entry that was cut short or could not be
 * allocated.
 */
#include "shx.h"

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "message.h"
#include "varlo.h"

namespace rirezeda {

namespace {

// When no header results from the seek and read, the file is closed here, so the caller's -2
// leaves no descriptor open.
int _shx_read_header(shx* index) {
    if (shx_seek(index, 0) == 0) {
        index->header = _sh_header_read(index->file);
    }
    if (!index->header) {
        buffered_file_close(index->file);
        return -2;
    }
    return 0;
}

}  // namespace

shx* shx_init(std::uint32_t flags) {
    // The nothrow new gives null instead of throwing, and no message is reported.
    auto* index = new (std::nothrow) shx;
    if (index != nullptr) {
        index->flags = flags;
    }
    return index;
}

int shx_open(shx* index, const char* path, char mode) {
    if (index == nullptr || path == nullptr) {
        return -1;
    }
    index->mode = mode;
    try {
        // Copying the path into the std::string can throw bad_alloc. It is caught so the function
        // reports out of memory and returns -1 instead of throwing.
        index->filename = path;
    } catch (const std::bad_alloc&) {
        varlo_out_of_memory("SHX", "Out of memory opening %s\n", path);
        return -1;
    }
    // Mode and filename are stored before the mode is checked, so a refused mode still leaves them
    // in the struct.
    if (mode == 'w') {
        return -254;  // writing an index is not supported
    }
    if (mode != 'r') {
        varlo_message("SHX", "Unknown mode '%c'\n", mode);
        return -255;
    }
    if (buffered_file_open(index->file, path) < 0) {
        const int error = errno;
        varlo_message(nullptr, "Error opening SHX file for read: %i: %s\n", error, std::strerror(error));
        return -1;
    }
    if (_shx_read_header(index) != 0) {
        return -2;
    }
    // Rewinding moves the file past the header to entry 0 and sets `position` to 0.
    shx_rewind(index);
    index->failed = false;
    return index->file.fd;
}

shx_record* shx_read_next(shx* index) {
    if (index == nullptr || index->file.fd < 0) {
        return nullptr;
    }
    std::array<std::byte, SHX_ENTRY_SIZE> entry;
    const std::int64_t got = buffered_file_read(index->file, entry);
    // A read of exactly 0 bytes is the clean end. Any other count than 8 is a cut entry and sets
    // `failed`.
    if (got == 0) {
        return nullptr;  // the end of the index
    }
    if (got != SHX_ENTRY_SIZE) {
        varlo_message(nullptr, "Oops!\n");
        index->failed = true;
        return nullptr;
    }
    auto* record = new (std::nothrow) shx_record;
    if (record == nullptr) {
        varlo_out_of_memory("SHX", "Out of memory reading entry %i\n", index->position);
        index->failed = true;
        return nullptr;
    }
    // Word counts are unsigned: an offset of 2^31 words or more is a file
    // position past 4 GiB, not a negative number.
    record->offset = std::int64_t{varlo_be<std::uint32_t>(entry, 0)} * 2;
    // For example, an offset word of 50 gives byte 100, a record starting right after the .shp
    // header.
    record->length = std::int64_t{varlo_be<std::uint32_t>(entry, 4)} * 2;
    // The position advances only after a whole entry has been turned into a record.
    ++index->position;
    return record;
}

bool shx_survey_read(shx* index, shx_survey& survey) {
    if (index == nullptr || index->file.fd < 0) {
        return false;
    }
    shx_rewind(index);
    survey = shx_survey{};
    std::int64_t end = SH_HEADER_SIZE;  // where the next record starts while records follow each other
    std::array<std::byte, SHX_ENTRY_SIZE> entry;
    // The loop stops at the first read that is not a whole entry. A cut last entry is dropped
    // without a message, and `failed` is left untouched.
    for (std::int32_t n = 0; buffered_file_read(index->file, entry) == SHX_ENTRY_SIZE; ++n) {
        const std::int64_t offset = std::int64_t{varlo_be<std::uint32_t>(entry, 0)} * 2;
        const std::int64_t bytes = std::int64_t{varlo_be<std::uint32_t>(entry, 4)} * 2;
        // Because the comparison is strict, the first of several equally long records is kept. The
        // negative check lets the first entry win even with length 0.
        if (survey.largest_record < 0 || bytes > survey.largest_length) {
            survey.largest_record = n;
            survey.largest_length = bytes;
        }
        // Once an entry's offset differs from where the previous record ended, `end` becomes -1
        // and stays -1 for every later entry.
        end = end >= 0 && offset == end ? offset + SHP_RECORD_HEADER_SIZE + bytes : -1;
        ++survey.entries;
    }
    survey.records_end = end;
    shx_rewind(index);
    return true;
}

std::int64_t shx_entry_count(const shx* index) {
    if (index == nullptr || !index->header) {
        return -1;
    }
    // The header counts 16-bit words. For example, 108 words is 216 bytes, and (216 - 100) / 8
    // gives 14 entries, with the 4 leftover bytes dropped.
    const std::int64_t bytes = std::int64_t{index->header->filelength} * 2;
    if (bytes < SH_HEADER_SIZE) {
        return -1;
    }
    return (bytes - SH_HEADER_SIZE) / SHX_ENTRY_SIZE;
}

std::int64_t shx_seek(shx* index, std::int64_t offset) {
    if (index == nullptr || index->file.fd < 0) {
        return -1;
    }
    return buffered_file_seek(index->file, offset);
}

std::int64_t shx_record_seek(shx* index, std::int32_t n) {
    if (index == nullptr) {
        return -1;
    }
    // Entry n lies at byte 100 + 8n. `position` is set even when the seek fails.
    const std::int64_t result = shx_seek(index, SH_HEADER_SIZE + std::int64_t{SHX_ENTRY_SIZE} * n);
    index->position = n;
    return result;
}

std::int64_t shx_rewind(shx* index) {
    return shx_record_seek(index, 0);
}

int shx_close(shx* index) {
    if (index == nullptr || index->file.fd < 0) {
        return 0;
    }
    return buffered_file_close(index->file);
}

void shx_free(shx* index) {
    delete index;
}

void shx_record_free(shx_record* entry) {
    delete entry;
}

void shx_dump(const shx* index) {
    if (index == nullptr) {
        return;
    }
    // Prints the struct's address and fields, then hands the header, which may be null, to
    // sh_header_dump.
    std::printf("\nSHX: Dump: 0x%08" PRIxPTR "\n", reinterpret_cast<std::uintptr_t>(index));
    std::printf("  Structure:\n");
    std::printf("    header:     0x%08" PRIxPTR "\n", reinterpret_cast<std::uintptr_t>(index->header.get()));
    std::printf("    filename:   %s\n", index->filename.c_str());
    std::printf("    fd:         %i\n", index->file.fd);
    std::printf("    mode:       %c\n", index->mode);
    std::printf("    flags:      %i\n", static_cast<int>(index->flags));
    std::printf("    position:   %i\n", index->position);
    std::printf("    records:    %i\n", index->records);
    sh_header_dump(index->header.get());
}

void shx_record_dump(const shx_record* entry) {
    if (entry == nullptr) {
        return;
    }
    std::printf("Record:  Offset %10lli  Length %10lli\n", static_cast<long long>(entry->offset),
                static_cast<long long>(entry->length));
}

}  // namespace rirezeda
