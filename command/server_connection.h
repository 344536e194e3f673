// A connection to a MariaDB or MySQL server for a direct load, through
// MariaDB Connector/C: opened from the options' target (the command line
// first, then the [client] group of the option files, MYSQL_PWD or a
// prompt), in utf8mb4, with the TLS the options ask for. It runs statements
// and prepares statements; a failure is kept as the server's code and text
// for the caller to report against what it was doing, and tells whether
// the same work may succeed if sent again (a lost connection, a lost
// certification on a cluster, a deadlock).
#pragma once

#include <mysql.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

struct mysql_closer {
    void operator()(MYSQL* mysql) const noexcept { mysql_close(mysql); }
};
using mysql_owner = std::unique_ptr<MYSQL, mysql_closer>;

struct statement_closer {
    void operator()(MYSQL_STMT* statement) const noexcept { mysql_stmt_close(statement); }
};
using statement_owner = std::unique_ptr<MYSQL_STMT, statement_closer>;

// A failure the server or the client library reported.
struct server_error {
    unsigned code = 0;       // the server's or the client library's error number; 0: none
    std::string message;     // its text, as the library gives it
    bool lost = false;       // the connection is gone: reconnect before anything else
    bool retryable = false;  // the same work, sent again, may succeed
};

// The password of the run: --password=X, else the answer to a prompt on
// the terminal when --password came without a value, else none (the option
// files or MYSQL_PWD, read by the client library). None with `failed` set,
// after a message, when the prompt could not be shown.
struct server_password {
    std::optional<std::string> value;
    bool failed = false;
};
server_password server_password_get(const server_target& target);

class server_connection {
public:
    // Connects to the target's host number `host` (--host given more than
    // once; taken modulo their count), as `password` says. Null after a
    // message naming the server when it cannot connect or the TLS asked
    // for is not there; `error` then holds the failure.
    static std::unique_ptr<server_connection> open(const server_target& target, std::size_t host,
                                                   const server_password& password, server_error& error);

    // Connects again after a lost connection, to the same server. False
    // with error() set when it cannot.
    bool reconnect();

    // Runs one statement and discards any result. False with error() set.
    bool execute(std::string_view sql);
    // Runs a LOAD DATA LOCAL INFILE statement, the server reading `lines`
    // whatever file it names. (At any other time a server that asks for a
    // file reads nothing: no file is ever opened.)
    bool execute_load(std::string_view sql, std::string_view lines);
    // The first row of a query's result, its NULLs empty (none for no
    // row). None with error() set.
    std::optional<std::vector<std::string>> query_row(std::string_view sql);
    // A statement prepared on this connection; null with error() set.
    statement_owner prepare(std::string_view sql);
    // Keeps the failure of a prepared statement as error().
    void take_error(MYSQL_STMT* statement);

    // Keeps `error` as error(), for a failure the caller finds itself.
    void fail(server_error error) { error_ = std::move(error); }

    const server_error& error() const { return error_; }
    // The last statement's answer said a transaction is open.
    bool in_transaction() const;
    MYSQL* handle() const { return mysql_.get(); }
    // The server takes arrays of rows in one execution of a prepared statement (MariaDB).
    bool bulk() const;
    // MariaDB rather than MySQL.
    bool mariadb() const;
    // What the connection reaches, for messages: a host, or the local server.
    const std::string& name() const { return name_; }

private:
    server_connection(const server_target& target, std::size_t host, const server_password& password)
        : target_(target), host_(host), password_(password)
    {
    }
    bool _connect();
    void _take_error(unsigned code, const char* message);

    const server_target& target_;
    std::size_t host_;
    server_password password_;
    mysql_owner mysql_;
    std::string name_;
    server_error error_;
    std::string_view infile_;  // what LOAD DATA LOCAL reads: the lines of execute_load, else nothing
};
