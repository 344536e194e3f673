// varlofeed: writes the SQL that loads shapefile sets into a MySQL table.
// This file holds the option table, the usage text and the run driver; the
// SQL text comes from sql_writer (the default output) or modern_writer
// (--modern), the records from the library's scan.

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "compare.h"
#include "message.h"
#include "modern_writer.h"
#include "output.h"
#include "output_options.h"
#include "pairlist.h"
#include "progress.h"
#include "shapefile.h"
#include "shapefile_scan.h"
#include "sql_writer.h"
#include "srid.h"
#include "text_encoding.h"
#include "varlo.h"

using namespace rirezeda;

namespace {

const char* const program = "varlofeed";
const char* const version = "0.5";
const char* const short_options = "?dDXSsnt:q:g:o:r:a:p:GiM";

// Long options without a short letter.
enum long_only : int {
    OPTION_SERVER = 256,
    OPTION_SRID,
    OPTION_ENCODING,
    OPTION_ROWS_PER_INSERT,
    OPTION_PROGRESS,
    OPTION_NO_PROGRESS,
    OPTION_VERSION,
};

const struct option long_options[] = {
    {"help", no_argument, nullptr, '?'},
    {"no-dbf", no_argument, nullptr, 'D'},
    {"no-shx", no_argument, nullptr, 'X'},
    {"no-shp", no_argument, nullptr, 'S'},
    {"no-schema", no_argument, nullptr, 's'},
    {"no-data", no_argument, nullptr, 'n'},
    {"table", required_argument, nullptr, 't'},
    {"query", required_argument, nullptr, 'q'},
    {"geometry-field", required_argument, nullptr, 'g'},
    {"output", required_argument, nullptr, 'o'},
    {"remap", required_argument, nullptr, 'r'},
    {"auto-increment-key", required_argument, nullptr, 'a'},
    {"primary-key", required_argument, nullptr, 'p'},
    {"geometry-as-text", no_argument, nullptr, 'G'},
    {"delimited", no_argument, nullptr, 'i'},
    {"modern", no_argument, nullptr, 'M'},
    {"server", required_argument, nullptr, OPTION_SERVER},
    {"srid", required_argument, nullptr, OPTION_SRID},
    {"encoding", required_argument, nullptr, OPTION_ENCODING},
    {"rows-per-insert", required_argument, nullptr, OPTION_ROWS_PER_INSERT},
    {"progress", no_argument, nullptr, OPTION_PROGRESS},
    {"no-progress", no_argument, nullptr, OPTION_NO_PROGRESS},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

// Exit statuses.
constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 1;         // bad options or arguments, refused query or names
constexpr int EXIT_NO_MEMORY = 2;     // a set could not be created
constexpr int EXIT_OPEN_FAILED = 3;   // a set could not be opened
constexpr int EXIT_LOST_RECORDS = 4;  // a pass ended early: records were not written
constexpr int EXIT_WRITE_FAILED = 5;  // the output could not be written

struct pairlist_deleter {
    void operator()(pairlist* list) const noexcept { pairlist_free(list); }
};
using pairlist_owner = std::unique_ptr<pairlist, pairlist_deleter>;

struct shapefile_closer {
    void operator()(shapefile* set) const noexcept
    {
        shapefile_close(set);
        shapefile_free(set);
    }
};
using shapefile_owner = std::unique_ptr<shapefile, shapefile_closer>;

struct shapefile_deleter {
    void operator()(shapefile* set) const noexcept { shapefile_free(set); }
};

struct shapefile_scan_deleter {
    void operator()(shapefile_scan* scan) const noexcept { shapefile_scan_free(scan); }
};
using shapefile_scan_owner = std::unique_ptr<shapefile_scan, shapefile_scan_deleter>;

struct shapefile_record_deleter {
    void operator()(shapefile_record* record) const noexcept { shapefile_record_free(record); }
};
using shapefile_record_owner = std::unique_ptr<shapefile_record, shapefile_record_deleter>;

struct settings {
    std::uint32_t member_flags = 0;
    std::optional<std::string> table;
    std::optional<std::string> geometry_field;
    std::optional<std::string> auto_increment_key;
    std::optional<std::string> primary_key;
    std::optional<std::string> query;
    int no_schema = 0;
    int no_data = 0;
    int delimited = 0;
    int geometry_as_text = 0;
    // --modern and the options that only it reads.
    bool modern = false;
    const char* modern_only = nullptr;  // the first such option given, for the refusal
    sql_server server = sql_server::mariadb;
    std::optional<int> srid;
    std::optional<std::string> encoding;
    std::size_t rows_per_insert = 1000;
    std::optional<bool> progress;  // none: shown while standard error is a terminal
};

const char* _c_str(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

void usage(FILE* stream)
{
    std::fprintf(stream, "\n");
    std::fprintf(stream, "%s %s, %s\n", program, version, varlo_version);
    std::fprintf(stream, "%s\n", varlo_copyright);
    std::fprintf(stream, "Distributed under the %s\n", varlo_license);
    std::fprintf(stream, "\n");
    std::fprintf(stream, "Usage: %s [options] <shapefile> [ <shapefile> ... ]\n", program);
    std::fputs("\nGeneral Options:\n"
               "  -?, --help           Display this help and exit.\n"
               "      --version        Display the version and exit.\n"
               "\nInput Options:\n"
               "  -D, --no-dbf         Don't use a DBF (database) file.\n"
               "  -S, --no-shp         Don't use a SHP (shape) file, implies --no-shx.\n"
               "  -X, --no-shx         Don't use a SHX (shape index) file.\n"
               "\nFilter Options:\n"
               "  -q, --query          DBF query of form: \"FIELD=value\".\n"
               "\nDatabase Options:\n"
               "  -t, --table          Table name to load records into.\n"
               "  -r, --remap          Remap a DBF column to a another name.\n"
               "                       Expects `dbf_name=new_name' as an argument.\n"
               "  -a, --auto-increment-key\n"
               "                       Name of auto-incremented primary key field (default `id').\n"
               "  -p, --primary-key    Name (after remap) of existing field to use as our primary key.\n"
               "  -g, --geometry-field Name of GEOMETRY field, default `geo` or `geo_as_text`.\n"
               "\nOutput Options:\n"
               "  -o, --output         Output to a file, defaults to stdout.\n"
               "  -s, --no-schema      Don't output any schema, only the data.\n"
               "  -n, --no-data        Don't output any data, only the schema.\n"
               "  -i, --delimited      Output data in delimited format.\n"
               "                       Implies --no-schema.\n"
               "  -G, --geometry-as-text\n"
               "                       Output geometry as text rather than GEOMETRY.\n"
               "\nModern Output Options:\n"
               "  -M, --modern         Output for today's MariaDB and MySQL 8: exact geometries\n"
               "                       with SRID, UTF-8 texts, typed nullable columns, NULL\n"
               "                       where the file holds no value, multi-row INSERTs in\n"
               "                       one transaction. The options below need it.\n"
               "      --server=NAME    mariadb (default) or mysql: MySQL 8's SRID column\n"
               "                       attribute and longitude-latitude axis order.\n"
               "      --srid=N         SRID of the geometries; default: the EPSG code\n"
               "                       identified from the .prj file, else none.\n"
               "      --encoding=NAME  Encoding of the DBF texts (an iconv name); default:\n"
               "                       the .cpg file, the DBF's code page byte, or a guess.\n"
               "      --rows-per-insert=N\n"
               "                       Rows per INSERT statement (default 1000).\n"
               "      --progress       Show a progress line on standard error.\n"
               "      --no-progress    Don't; the default shows it on a terminal only.\n"
               "\n",
               stream);
}

// A whole number from `low` to `high`, written as plain decimal digits.
std::optional<long long> _whole_number(const char* text, long long low, long long high)
{
    const std::string_view digits(text);
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || digits[0] == '+' || error != std::errc() || end != digits.data() + digits.size() ||
        value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// The text after the last '/', or the whole argument when it holds none.
std::string _base_name(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A new scan filtered by a query of the form key=value, or null after a
// message (a query without "=", a key the table does not have).
shapefile_scan* scan_query(shapefile* set, const std::string& query)
{
    const std::size_t equals = query.find('=');
    if (equals == std::string::npos) {
        std::fprintf(stderr, "Bad query format '%s', should be of the form 'key=value'.", query.c_str());
        return nullptr;
    }
    const std::string key = query.substr(0, equals);
    const std::string value = query.substr(equals + 1);
    return shapefile_scan_init(set, &compare_string_ci_eq, key.c_str(), value.c_str());
}

// Names that travel through the fixed-size name formatter must fit it.
bool _names_fit(const settings& run, const pairlist* remaps)
{
    const auto fits = [](const char* what, const std::optional<std::string>& name) {
        if (!name || sql_name_fits(*name)) return true;
        std::fprintf(stderr, "The %s name is too long: at most %zu bytes, a backquote counting twice.\n",
                     what, SQL_NAME_BUFFER - 3);
        return false;
    };
    if (!fits("auto-increment key", run.auto_increment_key) || !fits("primary key", run.primary_key) ||
        !fits("geometry column", run.geometry_field)) {
        return false;
    }
    for (const pair* node = remaps->head; node != nullptr; node = node->next) {
        if (!fits("remapped column", node->value)) return false;
    }
    return true;
}

// getopt_long answers '?' both for -? and --help and for an option error
// (after printing its diagnostic). An error names its option in optopt,
// except an unknown or ambiguous long option, whose element, the last one
// consumed, starts with "--"; -? is a short option and --help is found.
bool _is_option_error(int argc, char** argv, int before, int long_index)
{
    if (optopt != 0) return true;
    if (long_index >= 0) return false;
    return before < optind && optind - 1 < argc && std::strncmp(argv[optind - 1], "--", 2) == 0;
}

class run_driver {
public:
    int run(int argc, char** argv);

private:
    int parse_options(int argc, char** argv);
    int parse_modern_option(int option);
    int convert(const char* path, bool first);
    int convert_modern(shapefile* set, bool first);
    int finish(int status);

    settings run_;
    output_options options_;  // filled from run_ once the options are read
    output out_;
    pairlist_owner remaps_;
    std::optional<modern_writer> modern_;
    std::optional<progress_line> progress_;
    bool lost_records_ = false;
};

int run_driver::finish(int status)
{
    if (modern_) modern_->end_run(status == EXIT_OK || status == EXIT_LOST_RECORDS);
    if (progress_) progress_->finish();
    if (!output_flush(out_)) {
        std::fprintf(stderr, "Couldn't write the output: Error %i: %s\n", out_.error, std::strerror(out_.error));
        // An earlier failure keeps its own status; otherwise the output is
        // incomplete and the run must not look like a success.
        if (status == EXIT_OK || status == EXIT_LOST_RECORDS) status = EXIT_WRITE_FAILED;
    }
    return status;
}

// Returns -1 to go on with the conversion, or the status to end with.
int run_driver::parse_options(int argc, char** argv)
{
    for (;;) {
        int long_index = -1;
        const int before = optind;
        const int option = getopt_long(argc, argv, short_options, long_options, &long_index);
        if (option == -1) break;
        switch (option) {
        case '?':
            if (_is_option_error(argc, argv, before, long_index)) {
                usage(stderr);
                return EXIT_USAGE;
            }
            usage(stdout);
            return EXIT_OK;
        case 'D':
            run_.member_flags |= SHAPEFILE_NO_DBF;
            break;
        case 'S':
            run_.member_flags |= SHAPEFILE_NO_SHP | SHAPEFILE_NO_SHX;
            break;
        case 'X':
            run_.member_flags |= SHAPEFILE_NO_SHX;
            break;
        case 's':
            ++run_.no_schema;
            break;
        case 'n':
            ++run_.no_data;
            break;
        case 'i':
            ++run_.delimited;
            ++run_.no_schema;
            break;
        case 'G':
            ++run_.geometry_as_text;
            break;
        case 't':
            run_.table = optarg;
            break;
        case 'q':
            run_.query = optarg;
            break;
        case 'g':
            run_.geometry_field = optarg;
            break;
        case 'a':
            run_.auto_increment_key = optarg;
            break;
        case 'p':
            run_.primary_key = optarg;
            break;
        case 'o':
            if (std::strcmp(optarg, "-") != 0) {
                const int fd = ::open(optarg, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
                if (fd < 0) {
                    const int error = errno;
                    std::fprintf(stderr, "Couldn't open output file `%s': Error %i: %s\n", optarg, error,
                                 std::strerror(error));
                    return EXIT_USAGE;
                }
                output_flush(out_);
                out_.fd = fd;
            }
            break;
        case 'r': {
            const char* equals = std::strchr(optarg, '=');
            if (equals == nullptr) {
                std::fprintf(stderr, "Bad remap format '%s', should be of the form 'dbf_name=new_name'.\n",
                             optarg);
                return EXIT_USAGE;
            }
            const std::string field(optarg, static_cast<std::size_t>(equals - optarg));
            if (pairlist_add(remaps_.get(), field.c_str(), equals + 1) == nullptr) {
                std::fprintf(stderr, "Couldn't initialize, out of memory?\n");
                return EXIT_NO_MEMORY;
            }
            break;
        }
        case 'M':
            run_.modern = true;
            break;
        case OPTION_VERSION:
            std::printf("%s %s\n%s\n", program, version, varlo_version);
            return EXIT_OK;
        case OPTION_SERVER:
        case OPTION_SRID:
        case OPTION_ENCODING:
        case OPTION_ROWS_PER_INSERT:
        case OPTION_PROGRESS:
        case OPTION_NO_PROGRESS:
            if (run_.modern_only == nullptr) run_.modern_only = long_options[long_index].name;
            if (const int status = parse_modern_option(option); status >= 0) return status;
            break;
        default:
            break;  // -d and anything else: accepted, no effect
        }
    }
    return -1;
}

// Returns -1 when the option's value is good, or the status to end with.
int run_driver::parse_modern_option(int option)
{
    switch (option) {
    case OPTION_SERVER:
        if (std::strcmp(optarg, "mariadb") == 0) {
            run_.server = sql_server::mariadb;
        } else if (std::strcmp(optarg, "mysql") == 0) {
            run_.server = sql_server::mysql;
        } else {
            varlo_message(nullptr, "Bad --server value '%s', should be mariadb or mysql.\n", optarg);
            return EXIT_USAGE;
        }
        break;
    case OPTION_SRID:
        if (const auto srid = _whole_number(optarg, 0, 2147483647)) {
            run_.srid = static_cast<int>(*srid);
        } else {
            varlo_message(nullptr, "Bad --srid value '%s', should be a whole number from 0 to 2147483647.\n",
                         optarg);
            return EXIT_USAGE;
        }
        break;
    case OPTION_ENCODING: {
        text_decoder decoder;
        if (!decoder.open(optarg)) {
            varlo_message(nullptr, "Bad --encoding value '%s', not an encoding iconv converts to UTF-8.\n",
                         optarg);
            return EXIT_USAGE;
        }
        run_.encoding = optarg;
        break;
    }
    case OPTION_ROWS_PER_INSERT:
        if (const auto rows = _whole_number(optarg, 1, 1000000)) {
            run_.rows_per_insert = static_cast<std::size_t>(*rows);
        } else {
            varlo_message(nullptr, "Bad --rows-per-insert value '%s', should be a whole number from 1 to 1000000.\n",
                          optarg);
            return EXIT_USAGE;
        }
        break;
    case OPTION_PROGRESS:
        run_.progress = true;
        break;
    case OPTION_NO_PROGRESS:
        run_.progress = false;
        break;
    default:
        break;
    }
    return -1;
}

int run_driver::run(int argc, char** argv)
{
    remaps_.reset(pairlist_init(&compare_string_ci_eq, &compare_string_ci_eq));
    if (!remaps_) return EXIT_USAGE;

    if (const int status = parse_options(argc, argv); status >= 0) return finish(status);

    if (run_.auto_increment_key && run_.primary_key) {
        std::fprintf(stderr,
                     "You can't specify both --auto-increment-key and --primary-key at the same time.  \n");
        return finish(EXIT_USAGE);
    }
    if (optind == argc) {
        usage(stderr);
        return finish(EXIT_USAGE);
    }
    if ((run_.member_flags & SHAPEFILE_NO_SHP) != 0 && (run_.member_flags & SHAPEFILE_NO_DBF) != 0) {
        std::fprintf(stderr, "ERROR: You must have either a .shp or .dbf file.\n");
        return finish(EXIT_USAGE);
    }
    if (run_.delimited != 0 && run_.geometry_as_text == 0) {
        std::fprintf(stderr, "ERROR: You must specify -G with -i \n(can't yet output raw MySQL GEOMETRY records)\n");
        return finish(EXIT_USAGE);
    }
    if (!run_.geometry_field) run_.geometry_field = run_.geometry_as_text != 0 ? "geo_as_text" : "geo";
    if (!run_.auto_increment_key && !run_.primary_key) run_.auto_increment_key = "id";
    if (!_names_fit(run_, remaps_.get())) return finish(EXIT_USAGE);
    if (run_.modern_only != nullptr && !run_.modern) {
        varlo_message(nullptr, "The option --%s needs --modern.\n", run_.modern_only);
        return finish(EXIT_USAGE);
    }

    options_.mode = run_.modern ? output_mode::modern : output_mode::classic;
    options_.server = run_.server;
    options_.geometry_field = *run_.geometry_field;
    options_.auto_increment_key = run_.auto_increment_key;
    options_.primary_key = run_.primary_key;
    options_.delimited = run_.delimited != 0;
    options_.geometry_as_text = run_.geometry_as_text != 0;
    options_.srid = run_.srid;
    options_.rows_per_insert = run_.rows_per_insert;
    if (run_.modern) {
        modern_.emplace(out_, options_);
        progress_.emplace(run_.progress.value_or(::isatty(STDERR_FILENO) == 1));
        if (run_.no_schema == 0 || run_.no_data == 0) modern_->begin_run();
    }

    for (int i = optind; i < argc; ++i) {
        if (const int status = convert(argv[i], i == optind); status != EXIT_OK) return finish(status);
        if (out_.error != 0) return finish(EXIT_WRITE_FAILED);
    }
    return finish(lost_records_ ? EXIT_LOST_RECORDS : EXIT_OK);
}

int run_driver::convert(const char* path, bool first)
{
    std::uint32_t member_flags = run_.member_flags;
    if (run_.modern) {
        member_flags |= SHAPEFILE_ALL_SHAPES;
        // A set that ships no table loads its shapes alone.
        std::error_code error;
        if ((member_flags & (SHAPEFILE_NO_DBF | SHAPEFILE_NO_SHP)) == 0 &&
            std::filesystem::exists(std::string(path) + ".shp", error) &&
            !std::filesystem::exists(std::string(path) + ".dbf", error) && !error) {
            varlo_message(nullptr, "Note: %s.dbf does not exist; converting the shapes only.\n", path);
            member_flags |= SHAPEFILE_NO_DBF;
        }
    }
    shapefile* created = shapefile_init(member_flags);
    if (created == nullptr) {
        std::fprintf(stderr, "Couldn't initialize, out of memory?\n");
        return EXIT_NO_MEMORY;
    }
    if (shapefile_open(created, path, 'r') < 0) {
        std::fprintf(stderr, "Couldn't open files, missing files?\n");
        shapefile_deleter()(created);
        return EXIT_OPEN_FAILED;
    }
    const shapefile_owner set(created);
    if (!run_.table) run_.table = _base_name(path);
    options_.table = *run_.table;
    if (run_.modern) return convert_modern(set.get(), first);

    if ((set->flags & SHAPEFILE_HAS_DBF) != 0) {
        for (const dbf_field& field : set->dbf->fields) {
            if (pairlist_get(remaps_.get(), field.name) != nullptr) continue;
            if (pairlist_add(remaps_.get(), field.name, field.name) == nullptr) {
                std::fprintf(stderr, "Couldn't initialize, out of memory?\n");
                return EXIT_NO_MEMORY;
            }
        }
    }

    if (first && run_.no_schema == 0) {
        const std::string conflict = sql_column_conflict(set.get(), remaps_.get(), _c_str(run_.auto_increment_key),
                                                         _c_str(run_.geometry_field));
        if (!conflict.empty()) {
            std::fputs(conflict.c_str(), stderr);
            return EXIT_USAGE;
        }
        print_schema(out_, set.get(), remaps_.get(), options_);
    }

    if (run_.no_data != 0) return EXIT_OK;
    const shapefile_scan_owner scan(run_.query ? scan_query(set.get(), *run_.query)
                                               : shapefile_scan_init(set.get(), nullptr, nullptr, nullptr));
    if (!scan) return EXIT_USAGE;
    while (out_.error == 0) {
        const shapefile_record_owner record(shapefile_scan_read_next(scan.get()));
        if (!record) break;
        print_record(out_, record.get(), options_);
    }
    if (set->lost_records) lost_records_ = true;
    return EXIT_OK;
}

// The records a set is expected to hold: the table's count, else the
// index's entries.
std::int64_t _expected_records(const shapefile* set)
{
    if ((set->flags & SHAPEFILE_HAS_DBF) != 0) return set->dbf->records;
    if ((set->flags & SHAPEFILE_HAS_SHX) != 0 && set->shx->header) {
        return std::max<std::int64_t>(0, (std::int64_t{set->shx->header->filelength} * 2 - 100) / 8);
    }
    return 0;
}

int run_driver::convert_modern(shapefile* set, bool first)
{
    // The first set's .prj gives the SRID of the whole run.
    if (first && (set->flags & SHAPEFILE_HAS_SHP) != 0 && !options_.srid && !options_.geometry_as_text) {
        const srid_choice srid = srid_from_prj(set->base_name);
        if (!srid.note.empty()) varlo_message(nullptr, "%s", srid.note.c_str());
        options_.srid = srid.srid;
    }
    const std::optional<encoding_choice> encoding = encoding_choose(set, run_.encoding);
    if (!encoding) return EXIT_USAGE;
    if (!encoding->note.empty()) varlo_message(nullptr, "%s", encoding->note.c_str());
    if (!modern_->begin_set(set, encoding->name, remaps_.get())) return EXIT_USAGE;

    // Field names become UTF-8 column names unless remapped.
    if ((set->flags & SHAPEFILE_HAS_DBF) != 0) {
        std::string column;
        for (const dbf_field& field : set->dbf->fields) {
            if (pairlist_get(remaps_.get(), field.name) != nullptr) continue;
            column.clear();
            if (!modern_->decode(field.name, column)) {
                varlo_message(nullptr, "Field %s: name not valid in %s; read as ISO-8859-1.\n", field.name,
                             encoding->name.c_str());
            }
            if (pairlist_add(remaps_.get(), field.name, column.c_str()) == nullptr) {
                varlo_message(nullptr, "Couldn't initialize, out of memory?\n");
                return EXIT_NO_MEMORY;
            }
        }
    }

    if (first && run_.no_schema == 0) {
        const std::string conflict = sql_column_conflict(set, remaps_.get(), _c_str(run_.auto_increment_key),
                                                         _c_str(run_.geometry_field));
        if (!conflict.empty()) {
            varlo_message(nullptr, "%s", conflict.c_str());
            return EXIT_USAGE;
        }
        modern_->schema();
    }

    if (run_.no_data != 0) return EXIT_OK;
    const shapefile_scan_owner scan(run_.query ? scan_query(set, *run_.query)
                                               : shapefile_scan_init(set, nullptr, nullptr, nullptr));
    if (!scan) return EXIT_USAGE;
    progress_->expect(_expected_records(set));
    while (out_.error == 0) {
        const shapefile_record_owner record(shapefile_scan_read_next(scan.get()));
        if (!record) break;
        if (!modern_->record(record.get())) return EXIT_NO_MEMORY;
        progress_->count();
    }
    modern_->end_set();
    if (set->lost_records) lost_records_ = true;
    return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        run_driver driver;
        return driver.run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Copies of option arguments and names: nothing else throws.
        std::fprintf(stderr, "Couldn't initialize, out of memory?\n");
        return EXIT_NO_MEMORY;
    }
}
