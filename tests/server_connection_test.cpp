// The connection of a direct load, without a server: a password given on
// the command line is gone from the process's arguments by the time it
// connects, and a server that goes away before it answers ends the run
// with the connection's status.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "command_runner.h"
#include "fixture_builder.h"
#include "output.h"

namespace {

TEST(ServerConnection, APasswordOnTheCommandLineIsBlankedBeforeConnecting)
{
    // A listener that takes the connection and never greets.
    const file_descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(listener.valid());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(listener.get(), 1));
    socklen_t length = sizeof address;
    ASSERT_EQ(0, ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length));
    const std::string host = "--host=127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    const fixture::scratch_dir dir;
    fixture::running_program run = fixture::start_varlofeed(
        {"--modern", "--database=gis", host, "--password=s3cret-value", "--ssl-mode=DISABLED", "roads"}, dir.path());
    file_descriptor accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted.valid());
    std::string arguments = fixture::read_text("/proc/" + std::to_string(run.pid()) + "/cmdline");
    for (char& c : arguments) c = c == '\0' ? ' ' : c;
    EXPECT_EQ(std::string::npos, arguments.find("s3cret")) << arguments;
    EXPECT_NE(std::string::npos, arguments.find("--password=x ")) << arguments;

    accepted = file_descriptor();
    const fixture::command_result ended = run.wait();
    EXPECT_EQ(8, ended.status);
    EXPECT_EQ(0u, ended.err.find("Couldn't connect to the server on " + host.substr(7) + ": Error 2013: ")) << ended.err;
}

}  // namespace
