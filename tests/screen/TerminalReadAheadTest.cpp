// Typed text read from the terminal in one go (NCursesWrapper::readTypedText)
// and the keys read after it: they come in the order typed and as the
// terminal library would give them, whoever read their bytes.
#include "screen/NCursesWrapper.h"

#include "core/Signals.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

namespace ostrel::test
{
namespace
{
using utils::NCursesWrapper;

// The bytes that end typed text in write mode: NUL, the backspaces, Esc.
constexpr std::string_view ENDING("\0\b\x1b\x7f", 4);

class TerminalReadAheadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings = std::make_unique<SettingsScope>();
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        set_escdelay(25);
    }

    void TearDown() override
    {
        terminal.reset();
        settings.reset();
    }

    // Types the bytes and waits until all of them can be read.
    void typeAndAwait(const std::string& bytes)
    {
        terminal->type(bytes);
        int pending = 0;
        for (int i = 0; i < 1000; ++i)
        {
            if (::ioctl(terminal->keyboard(), FIONREAD, &pending) == 0 &&
                pending >= static_cast<int>(bytes.size()))
            {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FAIL() << "the typed bytes did not arrive";
    }

    // Reads as a typing burst does until nothing is left: the typed text in
    // one go where there is some ("T:text"), else one key ("K:code").
    std::vector<std::string> readAll()
    {
        std::vector<std::string> reads;
        wtimeout(stdscr, 0);
        for (int i = 0; i < 100; ++i)
        {
            std::vector<char> text;
            if (NCursesWrapper::readTypedText(text, 1 << 20, ENDING) > 0)
            {
                reads.push_back("T:" + std::string(text.begin(), text.end()));
                continue;
            }
            const int key = NCursesWrapper::readKey();
            if (key == ERR)
            {
                break;
            }
            reads.push_back("K:" + std::to_string(key));
        }
        return reads;
    }

    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
};
} // namespace

TEST_F(TerminalReadAheadTest, TypedTextComesInOneGoAndTheKeysAfterItAsTheLibraryGivesThem)
{
    struct Case
    {
        std::string typed;
        std::vector<std::string> reads;
    };
    const Case cases[] = {
        // Enter arrives as a carriage return and reads as a line feed.
        {"pasted\rtext\r", {"T:pasted\ntext\n"}},
        {"ab\x1bOA" "cd", {"T:ab", "K:" + std::to_string(KEY_UP), "T:cd"}},
        {"ab\x7f" "cd", {"T:ab", "K:" + std::to_string(KEY_BACKSPACE), "T:cd"}},
        {"a\x1b[6~b", {"T:a", "K:" + std::to_string(KEY_NPAGE), "T:b"}},
        // An Esc that begins no key comes alone, and what follows it as text.
        {"ab\x1bzq", {"T:ab", "K:27", "T:zq"}},
        {std::string("a\0b", 3), {"T:a", "K:0", "T:b"}},
        {"\xC3\xA9t\x08", {"T:\xC3\xA9t", "K:8"}},
        // An Esc typed last comes once the Esc delay has passed.
        {"x\x1b", {"T:x", "K:27"}},
    };
    for (const Case& c : cases)
    {
        typeAndAwait(c.typed);
        EXPECT_EQ(c.reads, readAll()) << c.typed;
    }
}

TEST_F(TerminalReadAheadTest, TextWaitingBehindBytesTheLibraryHoldsComesAfterThem)
{
    // The library reads an Esc and the bytes after it, finds no key and
    // answers the Esc: it still holds "Oz". Text typed after them must not
    // come first.
    typeAndAwait("\x1bOz");
    wtimeout(stdscr, 0);
    ASSERT_EQ(27, NCursesWrapper::getCharacter());
    typeAndAwait("yz");
    EXPECT_EQ((std::vector<std::string>{"K:79", "K:122", "K:121", "K:122"}), readAll());

    // Once it answered "no key", text is read in one go again.
    typeAndAwait("more");
    EXPECT_EQ(std::vector<std::string>{"T:more"}, readAll());
}

TEST_F(TerminalReadAheadTest, KeysHandedBackComeBeforeTheTextRead)
{
    // While text is held: before it.
    typeAndAwait("ab\x1bOA" "cd");
    std::vector<char> text;
    ASSERT_EQ(2u, NCursesWrapper::readTypedText(text, 100, ENDING));
    NCursesWrapper::handBackKey(KEY_END);
    EXPECT_EQ((std::vector<std::string>{"K:" + std::to_string(KEY_END), "K:" + std::to_string(KEY_UP), "T:cd"}),
              readAll());

    // While nothing is held: before text typed ahead of it.
    typeAndAwait("xy");
    NCursesWrapper::handBackKey(KEY_END);
    EXPECT_EQ((std::vector<std::string>{"K:" + std::to_string(KEY_END), "K:120", "K:121"}), readAll());
}

TEST_F(TerminalReadAheadTest, DroppingTheRestOfABurstDropsWhatWasReadAheadAndKeepsAResize)
{
    typeAndAwait("ab\x1bOA" "cd");
    std::vector<char> text;
    ASSERT_EQ(2u, NCursesWrapper::readTypedText(text, 100, ENDING));
    EXPECT_FALSE(NCursesWrapper::dropInputUntilPause(20));
    typeAndAwait("z");
    EXPECT_EQ(std::vector<std::string>{"T:z"}, readAll());

    typeAndAwait("ab\x1bOA" "cd");
    text.clear();
    ASSERT_EQ(2u, NCursesWrapper::readTypedText(text, 100, ENDING));
    NCursesWrapper::handBackKey(KEY_RESIZE);
    EXPECT_TRUE(NCursesWrapper::dropInputUntilPause(20));
    EXPECT_TRUE(readAll().empty());
}

TEST_F(TerminalReadAheadTest, TheLimitLeavesTheRestForTheNextRead)
{
    typeAndAwait("abcdef");
    std::vector<char> text;
    EXPECT_EQ(4u, NCursesWrapper::readTypedText(text, 4, ENDING));
    EXPECT_EQ(std::vector<std::string>{"T:ef"}, readAll());
}

// The record of a lost terminal lasts for the process: each case runs in a
// child process of its own.
int textReadWhenTheTerminalGoes(bool hangUp)
{
    ::alarm(20);
    SettingsScope settings;
    std::unique_ptr<PtyTerminal> terminal;
    if (hangUp)
    {
        // SIGHUP is blocked until the read lets it in; it is pending already.
        utils::helpers::installHangUpHandler();
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        terminal->type("abc");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(::getpid(), SIGHUP);
    }
    else
    {
        // Keys from a pipe whose writer typed and went: they are read, then
        // the end of the input.
        terminal = terminalWithEndingInput("xterm-256color", "abc");
        if (!terminal)
        {
            return 2;
        }
    }
    std::vector<char> text;
    NCursesWrapper::readTypedText(text, 100, ENDING);
    if (!utils::helpers::isTerminalLost())
    {
        return 3;
    }
    if (!hangUp && std::string(text.begin(), text.end()) != "abc")
    {
        return 4; // what was typed before the input ended is taken
    }
    return 0;
}

TEST(TerminalReadAheadDeathTest, TheEndOfTheInputIsRecordedOnceTheTextIsTaken)
{
    EXPECT_EXIT(std::_Exit(textReadWhenTheTerminalGoes(false)), ::testing::ExitedWithCode(0), "");
}

TEST(TerminalReadAheadDeathTest, AHangUpIsSeenWhileTextIsRead)
{
    EXPECT_EXIT(std::_Exit(textReadWhenTheTerminalGoes(true)), ::testing::ExitedWithCode(0), "");
}
} // namespace ostrel::test
