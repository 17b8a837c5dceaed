#include "core/JobControl.h"
#include "core/Signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace helpers = ostrel::utils::helpers;

namespace
{
// Whether the process is stopped, as the system shows it.
bool isStopped(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.starts_with("State:"))
        {
            return line.find('T') != std::string::npos;
        }
    }
    return false;
}

// The child of the test: a process group of its own, with a second member
// that only waits (a shell above the editor; its pid goes into the pipe).
// A stop another program
// sent came while the child waited for a key, a second one is still
// pending, and then the child stops for ctrl+z. Its status tells how often
// the terminal was left and taken back.
int stopForCtrlZWhileStopsAreAsked(int pipe)
{
    ::setpgid(0, 0);
    const pid_t member = ::fork();
    if (member == 0)
    {
        for (;;)
        {
            ::pause();
        }
    }
    helpers::installSignalHandlers();
    if (::write(pipe, &member, sizeof member) != sizeof member)
    {
        return 100;
    }
    ::raise(SIGTSTP);
    const sigset_t keyWait = helpers::keyWaitMask();
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, &keyWait, &before);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!helpers::JobControl::isStopAsked())
    {
        return 101;
    }
    ::raise(SIGTSTP);
    int left = 0;
    int resumed = 0;
    const bool goesOn = helpers::JobControl::stop([&]() { ++left; }, [&]() { ++resumed; });
    ::kill(member, SIGKILL);
    if (!goesOn || helpers::JobControl::isStopAsked())
    {
        return 102;
    }
    return 10 * left + resumed;
}
} // namespace

// However a ctrl+z and stops from other programs coincide (one asked for in
// the wait for a key, one still pending), the editor's process group stops
// once, with every member, and one continue brings the editor back: the
// terminal is left once and taken back once.
TEST(JobControlTest, StopsAskedForTogetherStopTheWholeGroupOnce)
{
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(pipe[0]);
        ::_exit(stopForCtrlZWhileStopsAreAsked(pipe[1]));
    }
    ::close(pipe[1]);
    pid_t member = 0;
    ASSERT_EQ(::read(pipe[0], &member, sizeof member), static_cast<ssize_t>(sizeof member));
    ::close(pipe[0]);

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    for (int look = 0; look < 200 && !isStopped(member); ++look)
    {
        ::usleep(10'000);
    }
    EXPECT_TRUE(isStopped(member)) << "the other member of the group goes on";
    ::kill(-child, SIGCONT);

    int stops = 1;
    for (;;)
    {
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        if (!WIFSTOPPED(status))
        {
            break;
        }
        ++stops;
        ::kill(-child, SIGCONT);
    }
    EXPECT_EQ(stops, 1) << "one continue must bring the editor back";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 11) << "left ten times the first digit, taken back the second";
}
