#include "server_connection.h"

#include <errmsg.h>
#include <fcntl.h>
#include <mysqld_error.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <mutex>

#include "message.h"
#include "output.h"

using namespace rirezeda;

namespace {

// Connector/C sets itself up once per process, before any thread uses it.
void _library_init()
{
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// The terminal whose echo a prompt has turned off, and its settings
// before: a signal that ends the process at the prompt puts them back
// first, or the user's shell is left echoing nothing.
int _prompt_tty = -1;
termios _prompt_saved{};

void _restore_echo_and_end(int signal)
{
    ::tcsetattr(_prompt_tty, TCSANOW, &_prompt_saved);
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered as the handler returns
}

// The terminal `tty` with its echo off while it lives.
class echo_off {
public:
    explicit echo_off(int tty) : tty_(tty)
    {
        if (::tcgetattr(tty, &_prompt_saved) != 0) return;
        _prompt_tty = tty;
        struct sigaction action {};
        action.sa_handler = _restore_echo_and_end;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < SIGNALS.size(); ++i) sigaction(SIGNALS[i], &action, &old_[i]);
        termios quiet = _prompt_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSANOW, &quiet);
        active_ = true;
    }
    ~echo_off()
    {
        if (!active_) return;
        ::tcsetattr(tty_, TCSANOW, &_prompt_saved);
        for (std::size_t i = 0; i < SIGNALS.size(); ++i) sigaction(SIGNALS[i], &old_[i], nullptr);
        _prompt_tty = -1;
    }
    echo_off(const echo_off&) = delete;
    echo_off& operator=(const echo_off&) = delete;

private:
    static constexpr std::array<int, 4> SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    int tty_;
    bool active_ = false;
    std::array<struct sigaction, SIGNALS.size()> old_{};
};

// Reads a line from the terminal with its echo off. False after a message
// when there is no terminal to ask on.
bool _prompt(std::string& answer)
{
    const file_descriptor tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!tty.valid()) {
        const int error = errno;
        varlo_message(nullptr,
                      "Couldn't ask for the password: no terminal (Error %i: %s); use an option file or "
                      "MYSQL_PWD.\n",
                      error, std::strerror(error));
        return false;
    }
    constexpr std::string_view PROMPT = "Enter password: ";
    {
        // The echo goes off before the prompt shows: an answer typed as
        // soon as it shows is not echoed.
        const echo_off quiet(tty.get());
        if (::write(tty.get(), PROMPT.data(), PROMPT.size()) < 0) return false;
        char c = 0;
        while (::read(tty.get(), &c, 1) == 1 && c != '\n') answer += c;
    }
    if (::write(tty.get(), "\n", 1) < 0) return true;  // the answer is read; a lost line end costs nothing
    return true;
}

int _infile_init(void** state, const char*, void* feed)
{
    *state = feed;
    return 0;
}

int _infile_read(void* state, char* buffer, unsigned int length)
{
    auto& feed = *static_cast<std::string_view*>(state);
    const std::size_t n = std::min<std::size_t>(length, feed.size());
    std::memcpy(buffer, feed.data(), n);
    feed.remove_prefix(n);
    return static_cast<int>(n);
}

void _infile_end(void*) {}

int _infile_error(void*, char*, unsigned int)
{
    return 0;
}

// A --host value: a name or address, and a port when it ends in :PORT (an
// IPv6 address with a port between brackets, [::1]:3307).
struct host_port {
    std::string host;
    unsigned port = 0;
};

host_port _split_host(const std::string& given)
{
    const std::size_t colon = given.rfind(':');
    const bool bracketed = !given.empty() && given.front() == '[';
    if (colon == std::string::npos || (!bracketed && given.find(':') != colon)) return {given, 0};
    if (bracketed && (colon == 0 || given[colon - 1] != ']')) return {given, 0};
    unsigned port = 0;
    const char* first = given.data() + colon + 1;
    const char* last = given.data() + given.size();
    const auto [end, error] = std::from_chars(first, last, port);
    if (error != std::errc() || end != last || first == last || port == 0 || port > 65535) return {given, 0};
    std::string host = given.substr(0, colon);
    if (bracketed) host = host.substr(1, host.size() - 2);
    return {host, port};
}

}  // namespace

server_password server_password_get(const server_target& target)
{
    server_password password;
    if (target.password) {
        password.value = target.password;
    } else if (target.prompt_password) {
        std::string answer;
        if (_prompt(answer)) {
            password.value = std::move(answer);
        } else {
            password.failed = true;
        }
    }
    return password;
}

std::unique_ptr<server_connection> server_connection::open(const server_target& target, std::size_t host,
                                                           const server_password& password, server_error& error)
{
    _library_init();
    std::unique_ptr<server_connection> connection(new server_connection(target, host, password));
    const bool connected = connection->_connect();
    error = connection->error_;
    if (!connected) {
        varlo_message(nullptr, "Couldn't connect to %s: Error %u: %s\n", connection->name_.c_str(), error.code,
                      error.message.c_str());
        return nullptr;
    }
    return connection;
}

void server_connection::_take_error(unsigned code, const char* message)
{
    error_.code = code;
    error_.message = message != nullptr ? message : "";
    switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    // Over TLS a connection the server dropped fails in the TLS layer
    // ("unexpected eof while reading"), not as a lost server.
    case CR_SSL_CONNECTION_ERROR:
        error_.lost = true;
        error_.retryable = true;
        break;
    // A Galera cluster answers a lost certification with a deadlock, and a
    // node that is not yet (or no longer) part of the cluster with 1047.
    case ER_LOCK_DEADLOCK:
    case ER_UNKNOWN_COM_ERROR:
    case ER_LOCK_WAIT_TIMEOUT:
        error_.lost = false;
        error_.retryable = true;
        break;
    default:
        error_.lost = false;
        error_.retryable = false;
        break;
    }
}

void server_connection::take_error(MYSQL_STMT* statement)
{
    _take_error(mysql_stmt_errno(statement), mysql_stmt_error(statement));
}

bool server_connection::_connect()
{
    error_ = server_error{};
    const std::string* given = target_.hosts.empty() ? nullptr : &target_.hosts[host_ % target_.hosts.size()];
    const host_port host = given != nullptr ? _split_host(*given) : host_port{};
    name_ = given != nullptr ? "the server on " + *given : "the local server";
    mysql_.reset(mysql_init(nullptr));
    if (!mysql_) {
        _take_error(CR_OUT_OF_MEMORY, "out of memory");
        return false;
    }
    MYSQL* mysql = mysql_.get();
    // The [client] group (and the client library's own) of the usual
    // option files, or of the --defaults-file alone; what the command line
    // gives wins, as it goes to mysql_real_connect.
    mysql_optionsv(mysql, MYSQL_READ_DEFAULT_GROUP, "client");
    if (target_.defaults_file) mysql_optionsv(mysql, MYSQL_READ_DEFAULT_FILE, target_.defaults_file->c_str());
    my_bool on = 1;
    if (target_.tls != tls_mode::disabled) mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &on);
    if (target_.tls == tls_mode::verify_identity) mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    // A CA given turns TLS on in the client library: not when it is off.
    if (target_.tls_ca && target_.tls != tls_mode::disabled)
        mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, target_.tls_ca->c_str());
    if (target_.route == load_route::local_infile || target_.route == load_route::automatic) {
        // The server asks for a file by name; the connection's own handler
        // answers from memory, never from a file.
        unsigned int local = 1;
        mysql_optionsv(mysql, MYSQL_OPT_LOCAL_INFILE, &local);
        infile_ = {};
        mysql_set_local_infile_handler(mysql, _infile_init, _infile_read, _infile_end, _infile_error, &infile_);
    }
    const char* user = target_.user ? target_.user->c_str() : nullptr;
    const char* password = password_.value ? password_.value->c_str() : nullptr;
    const char* socket = target_.socket ? target_.socket->c_str() : nullptr;
    const unsigned port = host.port != 0 ? host.port : target_.port.value_or(0);
    if (mysql_real_connect(mysql, given != nullptr ? host.host.c_str() : nullptr, user, password,
                           target_.database.c_str(), port, socket, 0) == nullptr) {
        _take_error(mysql_errno(mysql), mysql_error(mysql));
        // Worth another try when the connection was lost and is made again.
        error_.retryable = error_.lost = true;
        return false;
    }
    if (target_.tls == tls_mode::required || target_.tls == tls_mode::verify_identity) {
        if (mysql_get_ssl_cipher(mysql) == nullptr) {
            _take_error(CR_SSL_CONNECTION_ERROR, "TLS is required (--ssl-mode), but the server does not offer it");
            error_.lost = error_.retryable = false;
            return false;
        }
    }
    // Texts go out as UTF-8, whatever the option files say.
    if (mysql_set_character_set(mysql, "utf8mb4") != 0) {
        _take_error(mysql_errno(mysql), mysql_error(mysql));
        return false;
    }
    return true;
}

bool server_connection::reconnect()
{
    return _connect();
}

bool server_connection::execute(std::string_view sql)
{
    MYSQL* mysql = mysql_.get();
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
        _take_error(mysql_errno(mysql), mysql_error(mysql));
        return false;
    }
    // A statement that yields rows (none of the load's do) has them dropped.
    MYSQL_RES* result = mysql_store_result(mysql);
    if (result != nullptr) mysql_free_result(result);
    return true;
}

bool server_connection::execute_load(std::string_view sql, std::string_view lines)
{
    infile_ = lines;
    const bool loaded = execute(sql);
    infile_ = {};
    return loaded;
}

std::optional<std::vector<std::string>> server_connection::query_row(std::string_view sql)
{
    MYSQL* mysql = mysql_.get();
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
        _take_error(mysql_errno(mysql), mysql_error(mysql));
        return std::nullopt;
    }
    MYSQL_RES* result = mysql_store_result(mysql);
    if (result == nullptr) {
        if (mysql_errno(mysql) == 0) return std::vector<std::string>();
        _take_error(mysql_errno(mysql), mysql_error(mysql));
        return std::nullopt;
    }
    std::vector<std::string> values;
    if (MYSQL_ROW row = mysql_fetch_row(result); row != nullptr) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        for (unsigned i = 0; i < mysql_num_fields(result); ++i) {
            values.emplace_back(row[i] != nullptr ? std::string(row[i], lengths[i]) : std::string());
        }
    }
    mysql_free_result(result);
    return values;
}

statement_owner server_connection::prepare(std::string_view sql)
{
    statement_owner statement(mysql_stmt_init(mysql_.get()));
    if (!statement) {
        _take_error(CR_OUT_OF_MEMORY, "out of memory");
        return nullptr;
    }
    if (mysql_stmt_prepare(statement.get(), sql.data(), sql.size()) != 0) {
        take_error(statement.get());
        return nullptr;
    }
    return statement;
}

bool server_connection::bulk() const
{
    // MariaDB 10.2 and later announce the extended capability.
    unsigned long capabilities = 0;
    mariadb_get_infov(mysql_.get(), MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &capabilities);
    return (capabilities & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
}

bool server_connection::in_transaction() const
{
    unsigned int status = 0;
    mariadb_get_infov(mysql_.get(), MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}

bool server_connection::mariadb() const
{
    return mariadb_connection(mysql_.get()) != 0;
}
