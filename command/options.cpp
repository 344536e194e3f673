/*
 * Turns the command line into the run's options. getopt_long walks the arguments, and _read_option
 * stores each one in a `reading`: it counts the flag options and remembers the first --modern
 * option and the first server option given. A bad value stops the parse at once with its exit
 * status. After the loop the counts become flags, the geometry column and key get their defaults,
 * and _check tests the options against one another before the progress setting and the set paths
 * are filled in. The -o file is opened during the parse without being emptied;
 * options_prepare_output, called later with the parsed options and that descriptor, refuses an
 * output that is one of the inputs and only then empties it.
 */
#include "options.h"

#include <fcntl.h>
#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archive.h"
#include "exit_status.h"
#include "message.h"
#include "server_names.h"
#include "shapefile.h"
#include "text_encoding.h"
#include "varlo.h"

using namespace rirezeda;

namespace {

// The name printed by the usage text and by --version.
const char* const PROGRAM = "varlofeed";
// The project version, from CMake: the package and the manual page carry it too.
const char* const VERSION = VARLO_VERSION;
// A letter followed by ':' takes an argument (t, q, g, o, r, a, p). 'd' has no long form and
// reaches the default case of _read_option, where it is accepted and does nothing.
const char* const SHORT_OPTIONS = "?dDXSsnt:q:g:o:r:a:p:GiM";

// The default output quotes its key, geometry and remapped column names in a
// fixed room: at most this many bytes, a backquote counting twice.
constexpr std::size_t CLASSIC_NAME_BYTES = 205;

// Long options without a short letter.
enum long_only : int {
    // Starting at 256 keeps these values apart from every short option character, since
    // getopt_long returns an entry's last field and one switch handles both kinds.
    OPTION_SERVER = 256,
    OPTION_SRID,
    OPTION_TO_SRID,
    OPTION_ENCODING,
    OPTION_ROWS_PER_INSERT,
    OPTION_PROGRESS,
    OPTION_NO_PROGRESS,
    OPTION_VERSION,
    OPTION_ACCEPT_DAMAGED,
    OPTION_ACCEPT_EMPTY,
    OPTION_BATCH_MIB,
    OPTION_MAX_ALLOWED_PACKET,
    OPTION_WKT,
    OPTION_DATABASE,
    OPTION_HOST,
    OPTION_PORT,
    OPTION_SOCKET,
    OPTION_USER,
    OPTION_PASSWORD,
    OPTION_DEFAULTS_FILE,
    OPTION_SSL_MODE,
    OPTION_SSL_CA,
    OPTION_LOAD_ROUTE,
    OPTION_JOBS,
};

// getopt_long stores the index of the matched entry in long_index, and _read_option uses it to
// name an option in a refusal, so the order here matters for those messages. The all-zero entry
// ends the table. --password takes its value only in the `--password=X` form; given alone it
// leaves optarg null.
const struct option LONG_OPTIONS[] = {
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
    {"to-srid", required_argument, nullptr, OPTION_TO_SRID},
    {"encoding", required_argument, nullptr, OPTION_ENCODING},
    {"rows-per-insert", required_argument, nullptr, OPTION_ROWS_PER_INSERT},
    {"progress", no_argument, nullptr, OPTION_PROGRESS},
    {"no-progress", no_argument, nullptr, OPTION_NO_PROGRESS},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {"accept-damaged", no_argument, nullptr, OPTION_ACCEPT_DAMAGED},
    {"accept-empty", no_argument, nullptr, OPTION_ACCEPT_EMPTY},
    {"batch-mib", required_argument, nullptr, OPTION_BATCH_MIB},
    {"max-allowed-packet", required_argument, nullptr, OPTION_MAX_ALLOWED_PACKET},
    {"wkt", no_argument, nullptr, OPTION_WKT},
    {"database", required_argument, nullptr, OPTION_DATABASE},
    {"host", required_argument, nullptr, OPTION_HOST},
    {"port", required_argument, nullptr, OPTION_PORT},
    {"socket", required_argument, nullptr, OPTION_SOCKET},
    {"user", required_argument, nullptr, OPTION_USER},
    {"password", optional_argument, nullptr, OPTION_PASSWORD},
    {"defaults-file", required_argument, nullptr, OPTION_DEFAULTS_FILE},
    {"ssl-mode", required_argument, nullptr, OPTION_SSL_MODE},
    {"ssl-ca", required_argument, nullptr, OPTION_SSL_CA},
    {"load-route", required_argument, nullptr, OPTION_LOAD_ROUTE},
    {"jobs", required_argument, nullptr, OPTION_JOBS},
    {nullptr, 0, nullptr, 0},
};

// The usage text is frozen: scripts and the golden files read it as it
// stands, so its wording and spacing stay as they are. Only the part from
// "Modern Output Options" on follows what --modern does.
void _usage(FILE* stream)
{
    // The same text goes to stdout for -?/--help and to stderr after an option error or when no
    // shapefile is named.
    std::fprintf(stream, "\n");
    std::fprintf(stream, "%s %s, %s\n", PROGRAM, VERSION, varlo_version);
    std::fprintf(stream, "%s\n", varlo_copyright);
    std::fprintf(stream, "Distributed under the %s\n", varlo_license);
    std::fprintf(stream, "\n");
    std::fprintf(stream, "Usage: %s [options] <shapefile> [ <shapefile> ... ]\n", PROGRAM);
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
               "                       (ST_GeomFromWKB) with SRID, UTF-8 texts, typed nullable\n"
               "                       columns (VARCHAR, DECIMAL, DATE...), NULL where the file\n"
               "                       holds no value; the rows go into a staging table that\n"
               "                       replaces the table only when every record was read.\n"
               "                       The options below need it.\n"
               "      --server=NAME    mariadb (default) or mysql: MySQL 8's SRID column\n"
               "                       attribute and longitude-latitude axis order.\n"
               "      --srid=N         SRID of the geometries; default: the EPSG code\n"
               "                       identified from the .prj file, else none.\n"
               "      --to-srid=N      Transform the coordinates with PROJ to EPSG:N and\n"
               "                       write SRID N; from the system of the .prj file, or\n"
               "                       of --srid (EPSG) when given.\n"
               "      --encoding=NAME  Encoding of the DBF texts (an iconv name); default:\n"
               "                       the .cpg file, the DBF's code page byte, else detected\n"
               "                       from the texts (a note names it).\n"
               "      --rows-per-insert=N\n"
               "                       Rows per INSERT statement (default 1000).\n"
               "      --progress       Show the progress on standard error, ending with the\n"
               "                       records written, the time and the rate.\n"
               "      --no-progress    Don't; the default shows it on a terminal only.\n"
               "      --wkt            Geometries as exact text (ST_GeomFromText) rather than\n"
               "                       exact binary (ST_GeomFromWKB).\n"
               "      --accept-damaged Replace the table even when damaged input lost records.\n"
               "      --accept-empty   Replace the table even when the query matched no record.\n"
               "      --batch-mib=N    Commit the staged rows every N MiB (default 32).\n"
               "      --max-allowed-packet=BYTES\n"
               "                       The server's max_allowed_packet, to warn of larger rows\n"
               "                       (default 16 MiB, 64 MiB with --server=mysql).\n"
               "      --database=NAME  Load straight into this database of the server, no\n"
               "                       client in between; the options below reach it.\n"
               "                       Unset ones come from the [client] group of the\n"
               "                       option files (~/.my.cnf).\n"
               "      --host=NAME[:PORT]\n"
               "                       The server's host; give it again for more cluster\n"
               "                       nodes, which --jobs spreads its connections over.\n"
               "      --port=N         The server's TCP port (of hosts without one).\n"
               "      --socket=PATH    The server's socket file.\n"
               "      --user=NAME      The user to connect as.\n"
               "      --password[=X]   Ask for the password (or take X: others may see a\n"
               "                       command line; prefer the prompt, MYSQL_PWD or an\n"
               "                       option file).\n"
               "      --defaults-file=FILE\n"
               "                       Read client options from FILE alone.\n"
               "      --ssl-mode=MODE  DISABLED, PREFERRED (default: TLS when the server\n"
               "                       offers it), REQUIRED or VERIFY_IDENTITY.\n"
               "      --ssl-ca=FILE    The certificates that verify the server's.\n"
               "      --load-route=NAME\n"
               "                       auto (default), bulk, local-infile or inserts.\n"
               "      --jobs=N         Load over N connections at once (default 1).\n"
               "\n"
               "A <shapefile> may be a zip archive holding a set: roads.zip, or\n"
               "roads.zip/name for one of several.\n"
               "\n"
               "Exit status: 0 every record written; 1 command line refused; 2 out of memory;\n"
               "3 a set could not be opened (with --modern nothing is written); 4 records lost\n"
               "to damaged input (--modern keeps the table unless --accept-damaged); 5 the\n"
               "output could not be written; 6 the query matched no record (--modern keeps\n"
               "the table unless --accept-empty); with --database, 7 the server refused a\n"
               "row, 8 no connection (or one lost past its retries), 130 interrupted.\n"
               "\n",
               stream);
}

// A whole number from `low` to `high`, written as plain decimal digits.
std::optional<long long> _whole_number(const char* text, long long low, long long high)
{
    // from_chars stops at the first non-digit, so "12x" fails the end check. An empty text fails,
    // and so does leading whitespace. A value past long long gives an error code. "-5" parses but
    // is refused when `low` is 1 or more.
    const std::string_view digits(text);
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || digits[0] == '+' || error != std::errc() || end != digits.data() + digits.size() ||
        value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// getopt_long answers '?' both for -? and --help and for an option error
// (after printing its diagnostic). An error names its option in optopt,
// except an unknown or ambiguous long option, whose element, the last one
// consumed, starts with "--"; -? is a short option and --help is found.
bool _is_option_error(int argc, char** argv, int before, int long_index)
{
    // A non-zero optopt is taken as an error. Otherwise a matched long option (long_index set) is
    // --help, and anything else is an error only when this call consumed an element starting with
    // "--". Example: for `--hlep`, long_index stays -1 and argv[optind - 1] is "--hlep", so it is
    // an error; for `-?`, the element is "-?", so it is help.
    if (optopt != 0) return true;
    if (long_index >= 0) return false;
    return before < optind && optind - 1 < argc && std::strncmp(argv[optind - 1], "--", 2) == 0;
}

// What the options have said so far, before the checks between them.
struct reading {
    options value;
    // Counters rather than flags, so a repeated -s, -n, -i or -G is harmless; any non-zero count
    // means given. -i also increments no_schema.
    int no_schema = 0;
    int no_data = 0;
    int delimited = 0;
    int geometry_as_text = 0;
    const char* modern_only = nullptr;  // the first --modern option given, for the refusal
    const char* server_only = nullptr;  // the first option that reaches the server, for the refusal
    std::optional<bool> progress;       // none: shown while standard error is a terminal
    // The -o descriptor; it moves into the result only when the whole parse succeeds.
    file_descriptor output;
};

// The names the user gave must fit where they go: the default output's
// fixed room, or the servers' rules for --modern.
bool _names_fit(const options& run)
{
    // An absent name always fits. Under --modern a non-empty answer from server_name_problem is
    // the refusal text. Otherwise the name is measured in bytes, with each backquote counted
    // twice.
    const auto fits = [&](const char* what, const std::optional<std::string>& name) {
        if (!name) return true;
        if (run.modern()) {
            const std::string problem = server_name_problem(*name);
            if (problem.empty()) return true;
            varlo_message(nullptr, "The %s name %s.\n", what, problem.c_str());
            return false;
        }
        std::size_t bytes = 0;
        // Example: 204 letters and one backquote count 206 bytes, past 205, and are refused.
        for (const char c : *name) bytes += c == '`' ? 2 : 1;
        if (bytes <= CLASSIC_NAME_BYTES) return true;
        varlo_message(nullptr, "The %s name is too long: at most %zu bytes, a backquote counting twice.\n", what,
                      CLASSIC_NAME_BYTES);
        return false;
    };
    // The first name that does not fit ends the check, so only one message is shown.
    if (!fits("auto-increment key", run.auto_increment_key) || !fits("primary key", run.primary_key) ||
        !fits("geometry column", run.geometry_field)) {
        return false;
    }
    // The last -r given is tried first, as it is the one that wins.
    for (auto remap = run.remaps.rbegin(); remap != run.remaps.rend(); ++remap) {
        if (!fits("remapped column", remap->column)) return false;
    }
    return true;
}

// Returns none when the option's value is good, or the status to end with.
stop_status _read_modern_option(reading& r, int option)
{
    // Each case writes into r.value or r.progress; any other option falls through unchanged.
    switch (option) {
    case OPTION_SERVER:
        if (std::strcmp(optarg, "mariadb") == 0) {
            r.value.server = sql_server::mariadb;
        } else if (std::strcmp(optarg, "mysql") == 0) {
            r.value.server = sql_server::mysql;
        } else {
            varlo_message(nullptr, "Bad --server value '%s', should be mariadb or mysql.\n", optarg);
            return EXIT_USAGE;
        }
        break;
    case OPTION_SRID:
        // --srid takes 0, while --to-srid starts from 1.
        if (const auto srid = _whole_number(optarg, 0, 2147483647)) {
            r.value.srid = static_cast<int>(*srid);
        } else {
            varlo_message(nullptr, "Bad --srid value '%s', should be a whole number from 0 to 2147483647.\n",
                          optarg);
            return EXIT_USAGE;
        }
        break;
    case OPTION_TO_SRID:
        if (const auto srid = _whole_number(optarg, 1, 2147483647)) {
            r.value.to_srid = static_cast<int>(*srid);
        } else {
            varlo_message(nullptr, "Bad --to-srid value '%s', should be a whole number from 1 to 2147483647.\n",
                          optarg);
            return EXIT_USAGE;
        }
        break;
    case OPTION_ENCODING: {
        // The decoder only tests that the name opens; it is dropped and the name itself is kept.
        text_decoder decoder;
        if (!decoder.open(optarg)) {
            varlo_message(nullptr, "Bad --encoding value '%s', not an encoding iconv converts to UTF-8.\n",
                          optarg);
            return EXIT_USAGE;
        }
        r.value.encoding = optarg;
        break;
    }
    case OPTION_ROWS_PER_INSERT:
        if (const auto rows = _whole_number(optarg, 1, 1000000)) {
            r.value.rows_per_insert = static_cast<std::size_t>(*rows);
        } else {
            varlo_message(nullptr, "Bad --rows-per-insert value '%s', should be a whole number from 1 to 1000000.\n",
                          optarg);
            return EXIT_USAGE;
        }
        break;
    case OPTION_PROGRESS:
        r.progress = true;
        break;
    case OPTION_ACCEPT_DAMAGED:
        r.value.accept_damaged = true;
        break;
    case OPTION_ACCEPT_EMPTY:
        r.value.accept_empty = true;
        break;
    case OPTION_WKT:
        r.value.wkt = true;
        break;
    case OPTION_BATCH_MIB:
        if (const auto mib = _whole_number(optarg, 1, 1024)) {
            // MiB become bytes by a shift of 20: the default 32 would be 33,554,432 bytes, and the
            // largest 1024 is 1 GiB.
            r.value.batch_bytes = static_cast<std::size_t>(*mib) << 20;
        } else {
            varlo_message(nullptr, "Bad --batch-mib value '%s', should be a whole number from 1 to 1024.\n", optarg);
            return EXIT_USAGE;
        }
        break;
    case OPTION_MAX_ALLOWED_PACKET:
        // The servers take 1 KiB to 1 GiB.
        if (const auto bytes = _whole_number(optarg, 1024, 1073741824)) {
            r.value.max_allowed_packet = static_cast<std::size_t>(*bytes);
        } else {
            varlo_message(nullptr,
                          "Bad --max-allowed-packet value '%s', should be a whole number of bytes from 1024 to "
                          "1073741824.\n",
                          optarg);
            return EXIT_USAGE;
        }
        break;
    case OPTION_NO_PROGRESS:
        r.progress = false;
        break;
    default:
        break;
    }
    return std::nullopt;
}

// The password's bytes in the process's arguments are overwritten at once,
// as others may read a command line (ps, /proc): a single 'x' is left,
// which tells neither the password nor its length.
void _blank(char* secret)
{
    const std::size_t length = std::strlen(secret);
    std::memset(secret, 0, length);
    // An empty `--password=` leaves the text empty, as there are no bytes to cover.
    if (length > 0) secret[0] = 'x';
}

// Returns none when the option's value is good, or the status to end with.
stop_status _read_server_option(reading& r, int option)
{
    // A reference, so each case fills r.value.target directly.
    server_target& target = r.value.target;
    switch (option) {
    case OPTION_DATABASE:
        if (*optarg == '\0') {
            varlo_message(nullptr, "Bad --database value '', should name a database.\n");
            return EXIT_USAGE;
        }
        target.database = optarg;
        break;
    case OPTION_HOST:
        // Each --host adds a node in order; the text, with any `:PORT`, is kept as given here.
        target.hosts.emplace_back(optarg);
        break;
    case OPTION_PORT:
        if (const auto port = _whole_number(optarg, 1, 65535)) {
            target.port = static_cast<unsigned>(*port);
        } else {
            varlo_message(nullptr, "Bad --port value '%s', should be a whole number from 1 to 65535.\n", optarg);
            return EXIT_USAGE;
        }
        break;
    case OPTION_SOCKET:
        target.socket = optarg;
        break;
    case OPTION_USER:
        target.user = optarg;
        break;
    case OPTION_PASSWORD:
        // A null optarg is `--password` alone: prompt for it and forget any password given
        // earlier, so the last --password option wins.
        if (optarg == nullptr) {
            target.prompt_password = true;
            target.password.reset();
        } else {
            target.password = optarg;
            target.prompt_password = false;
            // The password is copied into target first; blanking before the copy would store the
            // single 'x'.
            _blank(optarg);
        }
        break;
    case OPTION_DEFAULTS_FILE:
        target.defaults_file = optarg;
        break;
    case OPTION_SSL_MODE:
        // strcasecmp takes any case (DISABLED, disabled), while --server and --load-route match
        // with strcmp and need lower case.
        if (::strcasecmp(optarg, "disabled") == 0) {
            target.tls = tls_mode::disabled;
        } else if (::strcasecmp(optarg, "preferred") == 0) {
            target.tls = tls_mode::preferred;
        } else if (::strcasecmp(optarg, "required") == 0) {
            target.tls = tls_mode::required;
        } else if (::strcasecmp(optarg, "verify_identity") == 0) {
            target.tls = tls_mode::verify_identity;
        } else {
            varlo_message(nullptr,
                          "Bad --ssl-mode value '%s', should be DISABLED, PREFERRED, REQUIRED or "
                          "VERIFY_IDENTITY.\n",
                          optarg);
            return EXIT_USAGE;
        }
        break;
    case OPTION_SSL_CA:
        target.tls_ca = optarg;
        break;
    case OPTION_LOAD_ROUTE:
        if (std::strcmp(optarg, "auto") == 0) {
            target.route = load_route::automatic;
        } else if (std::strcmp(optarg, "bulk") == 0) {
            target.route = load_route::bulk;
        } else if (std::strcmp(optarg, "local-infile") == 0) {
            target.route = load_route::local_infile;
        } else if (std::strcmp(optarg, "inserts") == 0) {
            target.route = load_route::inserts;
        } else {
            varlo_message(nullptr, "Bad --load-route value '%s', should be auto, bulk, local-infile or inserts.\n",
                          optarg);
            return EXIT_USAGE;
        }
        break;
    case OPTION_JOBS:
        // From 1 to 64 connections.
        if (const auto jobs = _whole_number(optarg, 1, 64)) {
            target.jobs = static_cast<unsigned>(*jobs);
        } else {
            varlo_message(nullptr, "Bad --jobs value '%s', should be a whole number from 1 to 64.\n", optarg);
            return EXIT_USAGE;
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

// -o creates its file at once; it is emptied only once it is known not to
// be an input. Returns none, or the status to end with.
stop_status _open_output(reading& r)
{
    // "-" names standard output: nothing is opened.
    if (std::strcmp(optarg, "-") == 0) return std::nullopt;
    // There is no O_TRUNC, so an input named as the output is not emptied before
    // options_prepare_output compares them. The mode 0666 is reduced by the umask.
    const int fd = ::open(optarg, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        // errno is kept before varlo_message can change it.
        const int error = errno;
        varlo_message(nullptr, "Couldn't open output file `%s': Error %i: %s\n", optarg, error, std::strerror(error));
        return EXIT_USAGE;
    }
    r.output = file_descriptor(fd);  // a second -o closes the first
    r.value.output_path = optarg;
    return std::nullopt;
}

// Returns none when the option is read, or the status to end with.
stop_status _read_option(reading& r, int option, int long_index)
{
    // Returns a status only for a bad value, -o failing, or --version; every other option just
    // updates `r`.
    options& o = r.value;
    switch (option) {
    case 'D': o.member_flags |= SHAPEFILE_NO_DBF; break;
    // Without the .shp its index is dropped too.
    case 'S': o.member_flags |= SHAPEFILE_NO_SHP | SHAPEFILE_NO_SHX; break;
    case 'X': o.member_flags |= SHAPEFILE_NO_SHX; break;
    case 's': ++r.no_schema; break;
    case 'n': ++r.no_data; break;
    // -i also counts as -s, so delimited output never writes a schema.
    case 'i': ++r.delimited; ++r.no_schema; break;
    case 'G': ++r.geometry_as_text; break;
    case 't': o.table = optarg; break;
    case 'q': o.query = optarg; break;
    case 'g': o.geometry_field = optarg; break;
    case 'a': o.auto_increment_key = optarg; break;
    case 'p': o.primary_key = optarg; break;
    case 'o': return _open_output(r);
    case 'r': {
        const char* equals = std::strchr(optarg, '=');
        if (equals == nullptr) {
            varlo_message(nullptr, "Bad remap format '%s', should be of the form 'dbf_name=new_name'.\n", optarg);
            return EXIT_USAGE;
        }
        // The text before the first '=' is the DBF name and the rest is the new column name, so
        // "a=b=c" maps `a` to `b=c`. Remaps are kept in the order given.
        o.remaps.push_back({std::string(optarg, static_cast<std::size_t>(equals - optarg)), equals + 1});
        break;
    }
    case 'M': o.mode = output_mode::modern; break;
    case OPTION_VERSION:
        std::printf("%s %s\n%s\n", PROGRAM, VERSION, varlo_version);
        // --version prints to stdout and ends the parse at once with EXIT_OK; options after it are
        // never read.
        return EXIT_OK;
    case OPTION_SERVER:
    case OPTION_SRID:
    case OPTION_TO_SRID:
    case OPTION_ENCODING:
    case OPTION_ROWS_PER_INSERT:
    case OPTION_PROGRESS:
    case OPTION_NO_PROGRESS:
    case OPTION_ACCEPT_DAMAGED:
    case OPTION_ACCEPT_EMPTY:
    case OPTION_WKT:
    case OPTION_BATCH_MIB:
    case OPTION_MAX_ALLOWED_PACKET:
        // These options exist only in long form, so long_index always points at their entry. Only
        // the first one is remembered, for the --modern refusal.
        if (r.modern_only == nullptr) r.modern_only = LONG_OPTIONS[long_index].name;
        return _read_modern_option(r, option);
    case OPTION_DATABASE:
        // --database needs --modern like the options above. It does not set server_only, since it
        // is the option the others need.
        if (r.modern_only == nullptr) r.modern_only = LONG_OPTIONS[long_index].name;
        return _read_server_option(r, option);
    case OPTION_HOST:
    case OPTION_PORT:
    case OPTION_SOCKET:
    case OPTION_USER:
    case OPTION_PASSWORD:
    case OPTION_DEFAULTS_FILE:
    case OPTION_SSL_MODE:
    case OPTION_SSL_CA:
    case OPTION_LOAD_ROUTE:
    case OPTION_JOBS:
        // The first of these is named when --database is missing (_check_direct).
        if (r.server_only == nullptr) r.server_only = LONG_OPTIONS[long_index].name;
        return _read_server_option(r, option);
    default:
        // The default also covers -d from SHORT_OPTIONS.
        break;  // -d and anything else: accepted, no effect
    }
    return std::nullopt;
}

// A direct load sends rows, not text: the options that shape the text or
// where it goes have no use there.
stop_status _check_direct(const reading& r)
{
    const options& o = r.value;
    // A server option is refused when direct() is false, naming the first one given.
    if (r.server_only != nullptr && !o.direct()) {
        varlo_message(nullptr, "The option --%s needs --database.\n", r.server_only);
        return EXIT_USAGE;
    }
    if (!o.direct()) return std::nullopt;
    // Only one option is named, in the order -i, then -o, then --wkt.
    const char* text_option = o.delimited ? "-i" : !o.output_path.empty() ? "-o" : o.wkt ? "--wkt" : nullptr;
    if (text_option != nullptr) {
        varlo_message(nullptr, "The option %s shapes SQL text; --database loads into the server: give one.\n",
                      text_option);
        return EXIT_USAGE;
    }
    if (o.target.jobs > 1 && !o.schema) {
        varlo_message(nullptr,
                      "--jobs needs the staging table: -s loads in one transaction, over one connection.\n");
        return EXIT_USAGE;
    }
    return std::nullopt;
}

// The checks between options, in the order their messages have always come.
// Returns none when the options go together, or the status to end with.
stop_status _check(reading& r, bool no_files)
{
    options& o = r.value;
    // Checked before the missing-shapefile test, so this conflict is reported even with no paths
    // given.
    if (o.auto_increment_key && o.primary_key) {
        varlo_message(nullptr, "You can't specify both --auto-increment-key and --primary-key at the same time.  \n");
        return EXIT_USAGE;
    }
    // No shapefile paths: the usage text on stderr ends the run.
    if (no_files) {
        _usage(stderr);
        return EXIT_USAGE;
    }
    if ((o.member_flags & SHAPEFILE_NO_SHP) != 0 && (o.member_flags & SHAPEFILE_NO_DBF) != 0) {
        varlo_message(nullptr, "ERROR: You must have either a .shp or .dbf file.\n");
        return EXIT_USAGE;
    }
    // --modern lines carry the geometry as hex WKB for LOAD DATA to decode.
    if (r.delimited != 0 && r.geometry_as_text == 0 && !o.modern()) {
        varlo_message(nullptr, "ERROR: You must specify -G with -i \n(can't yet output raw MySQL GEOMETRY records)\n");
        return EXIT_USAGE;
    }
    // A query reads the .dbf, so -D rules it out.
    if (o.query && (o.member_flags & SHAPEFILE_NO_DBF) != 0) {
        varlo_message(nullptr, "ERROR: The query `%s' needs the .dbf file: it can't be used with -D.\n",
                      o.query->c_str());
        return EXIT_USAGE;
    }
    // Checked after the mode is known, since --modern changes what fits.
    if (!_names_fit(o)) return EXIT_USAGE;
    // modern_only was recorded during the parse, whatever the order; the refusal comes only once
    // -M is known to be missing.
    if (r.modern_only != nullptr && !o.modern()) {
        varlo_message(nullptr, "The option --%s needs --modern.\n", r.modern_only);
        return EXIT_USAGE;
    }
    return _check_direct(r);
}

}  // namespace

// A stop returns `result` with only its status set; the options and the -o descriptor are moved in
// only after every check passes.
command_line options_parse(int argc, char** argv)
{
    // Each parse starts afresh, so that a second run in one process (a
    // test, a fuzz target) needs nothing from its caller: glibc's full reset.
    optind = 0;
    command_line result;
    reading r;
    bool geometry_field_given = false;
    for (;;) {
        int long_index = -1;
        // optind before the call, so _is_option_error can tell whether this call consumed an
        // element.
        const int before = optind;
        const int option = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, &long_index);
        if (option == -1) break;
        // '?' ends the parse either way: as help with EXIT_OK on stdout, or as an error with
        // EXIT_USAGE on stderr.
        if (option == '?') {
            const bool error = _is_option_error(argc, argv, before, long_index);
            _usage(error ? stderr : stdout);
            result.status = error ? EXIT_USAGE : EXIT_OK;
            return result;
        }
        // The default geometry column depends on -G, which is known only after the loop. An
        // explicit -g must survive it, so "-g shape -G" keeps `shape`, while -G alone gives
        // `geo_as_text`.
        if (option == 'g') geometry_field_given = true;
        if (const stop_status stop = _read_option(r, option, long_index)) {
            result.status = *stop;
            return result;
        }
    }
    options& o = r.value;
    // Any repeat count above zero turns the option on (or off, for schema and data).
    o.schema = r.no_schema == 0;
    o.data = r.no_data == 0;
    o.delimited = r.delimited != 0;
    o.geometry_as_text = r.geometry_as_text != 0;
    if (!geometry_field_given) o.geometry_field = o.geometry_as_text ? "geo_as_text" : "geo";
    // The `id` default applies only when neither key was given, so the conflict test in _check
    // sees only keys the user named. default_key records that the key was not asked for.
    if (!o.auto_increment_key && !o.primary_key) {
        o.auto_increment_key = "id";
        o.default_key = true;
    }
    // optind == argc means every argument was an option, so no shapefile was named.
    if (const stop_status stop = _check(r, optind == argc)) {
        result.status = *stop;
        return result;
    }
    // --progress or --no-progress wins, the last given; otherwise progress shows only when
    // standard error is a terminal.
    o.progress = r.progress.value_or(::isatty(STDERR_FILENO) == 1);
    // The arguments left after option parsing are the sets, in order.
    for (int i = optind; i < argc; ++i) o.set_paths.emplace_back(argv[i]);
    result.value = std::move(r.value);
    result.output = std::move(r.output);
    return result;
}

bool options_prepare_output(const options& options, const file_descriptor& output)
{
    // Without -o there is nothing to compare or empty.
    if (!output.valid()) return true;
    const char* path = options.output_path.c_str();
    const auto refuse = [&](const char* what) {
        // errno is read first, before varlo_message can change it.
        const int error = errno;
        varlo_message(nullptr, "Couldn't %s output file `%s': Error %i: %s\n", what, path, error,
                      std::strerror(error));
        return false;
    };
    struct stat output_status {};
    // The output's device and inode are what each input is compared with.
    if (::fstat(output.get(), &output_status) != 0) return refuse("examine");
    for (const std::string& set_path : options.set_paths) {
        std::vector<std::string> inputs;
        // An archive path is checked as the archive file itself. A plain set is checked as its
        // .shp, .shx and .dbf files.
        if (std::optional<std::string> archive = archive_path(set_path)) {
            inputs.push_back(std::move(*archive));
        } else {
            for (const char* suffix : {".shp", ".shx", ".dbf"}) inputs.push_back(set_path + suffix);
            // --modern may read the set named without the extension given.
            if (const auto stem = options.modern() ? archive_plain_stem(set_path) : std::nullopt) {
                for (const char* suffix : {".shp", ".shx", ".dbf"}) inputs.push_back(*stem + suffix);
            }
        }
        for (const std::string& input : inputs) {
            struct stat input_status {};
            // An input that cannot be stat'ed (for example, a member that is absent) cannot be the
            // output and is skipped.
            if (::stat(input.c_str(), &input_status) != 0) continue;
            // Equal device and inode numbers catch the same file reached through another spelling
            // of its path or through a hard link.
            if (input_status.st_dev == output_status.st_dev && input_status.st_ino == output_status.st_ino) {
                varlo_message(nullptr, "Output file `%s' is the input file `%s': refusing to overwrite it.\n", path,
                              input.c_str());
                return false;
            }
        }
    }
    // Devices and pipes have nothing to empty.
    if (S_ISREG(output_status.st_mode) && ::ftruncate(output.get(), 0) != 0) return refuse("empty");
    // The output is known to be no input and, if it is a regular file, has been emptied.
    return true;
}
