// Typed text read from the terminal in one go (NCursesWrapper::readTypedText)
// and the keys read after it: they come in the order typed and as the
// terminal library would give them, whoever read their bytes. A paste the
// terminal marks is one key and its text, whatever bytes it holds.
#include "screen/NCursesWrapper.h"
#include "screen/TerminalReadAhead.h"

#include "core/Exceptions.h"
#include "core/JobControl.h"
#include "core/KeyCodes.h"
#include "core/Signals.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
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
        ASSERT_TRUE(terminal->awaitPending(bytes.size())) << "the typed bytes did not arrive";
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
            if (key == static_cast<int>(utils::keys::PASTE_KEY))
            {
                break;
            }
        }
        return reads;
    }

    // As readAll, with a marked paste read as one: "P:text" (its key and
    // its text) once its end has come.
    std::vector<std::string> readAllWithPastes()
    {
        std::vector<std::string> reads;
        for (int i = 0; i < 100; ++i)
        {
            std::vector<std::string> more = readAll();
            if (more.empty())
            {
                break;
            }
            const bool pasted = more.back() == PASTE;
            if (pasted)
            {
                more.back() = "P:" + pastedText();
            }
            reads.insert(reads.end(), more.begin(), more.end());
            if (!pasted)
            {
                break;
            }
        }
        return reads;
    }

    // The text of the paste just begun, up to its end.
    static std::string pastedText()
    {
        std::vector<char> text;
        for (int i = 0; i < 100; ++i)
        {
            if (NCursesWrapper::readPastedText(text, 1 << 20, 100).ended)
            {
                return std::string(text.begin(), text.end());
            }
        }
        ADD_FAILURE() << "the paste did not end";
        return {};
    }

    const std::string PASTE = "K:" + std::to_string(static_cast<int>(utils::keys::PASTE_KEY));
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
};

// The markers the terminal puts around a paste.
const std::string START = "\x1b[200~";
const std::string END = "\x1b[201~";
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
    // The library reads an Esc and the bytes after it (here it reads the
    // terminal itself: the key reads leave it no bytes but those that come
    // between their look and its read), finds no key and answers the Esc:
    // it still holds "Oz". Text typed after them must not come first.
    typeAndAwait("\x1bOz");
    wtimeout(stdscr, 0);
    ASSERT_EQ(27, utils::TerminalReadAhead::libraryKey());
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
    EXPECT_EQ((std::vector<std::string>{"K:" + std::to_string(KEY_END), "T:xy"}), readAll());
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

TEST_F(TerminalReadAheadTest, TextCutInsideACharacterWaitsForItsRest)
{
    // The driver's buffer ended inside the character: its rest comes once
    // the read has taken the first part, and the text read ends where the
    // character ends.
    const LongCharacterRestWait wait;
    typeAndAwait("ab\xE3\x83");
    std::thread rest([this] {
        int pending = 1;
        while (::ioctl(terminal->keyboard(), FIONREAD, &pending) == 0 && pending > 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        terminal->type("\x95" "c");
    });
    std::vector<char> text;
    NCursesWrapper::readTypedText(text, 1 << 20, ENDING);
    rest.join();
    const std::string read(text.begin(), text.end());
    EXPECT_TRUE(read == "ab\xE3\x83\x95" || read == "ab\xE3\x83\x95" "c") << read;
}

TEST_F(TerminalReadAheadTest, ACharacterCutByTheLimitHasItsRestWaitedForByTheNextRead)
{
    // The first read stops at its limit inside the character, with nothing
    // more on its way yet; the next read takes the rest when it comes.
    const LongCharacterRestWait wait;
    typeAndAwait("ab\xC3");
    std::vector<char> text;
    EXPECT_EQ(3u, NCursesWrapper::readTypedText(text, 3, ENDING));
    std::thread rest([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        terminal->type("\xA9");
    });
    EXPECT_EQ(1u, NCursesWrapper::readTypedText(text, 10, ENDING));
    rest.join();
    EXPECT_EQ("ab\xC3\xA9", std::string(text.begin(), text.end()));
}

TEST_F(TerminalReadAheadTest, AMarkedPasteIsOneKeyAndItsTextWhateverItHolds)
{
    struct Case
    {
        std::string typed;
        std::vector<std::string> reads;
    };
    // Bytes the terminal driver would act on, or the library would read as
    // keys: Esc and a key's sequence, ctrl+z, ctrl+backslash, ctrl+s,
    // ctrl+q, backspace, NUL.
    const std::string control = std::string("\x1b" "ggdG\x1b[A\x1a\x1c\x13\x11\x7f\x08") + std::string(1, '\0');
    const Case cases[] = {
        {START + "pasted" + control + "end\rnext" + END + "x", {"P:pasted" + control + "end\nnext", "T:x"}},
        // After typed text, read ahead with it.
        {"ab" + START + "\x1b" "dd" + END + "\x1bOA", {"T:ab", "P:\x1b" "dd", "K:" + std::to_string(KEY_UP)}},
        // What begins like the end marker and is none is text.
        {START + "a\x1b[201b\x1b[20" + END, {"P:a\x1b[201b\x1b[20"}},
        {START + END + START + "b" + END, {"P:", "P:b"}},
        // An end marker outside a paste is no key.
        {END + "z", {"K:122"}},
    };
    for (const Case& c : cases)
    {
        typeAndAwait(c.typed);
        EXPECT_EQ(c.reads, readAllWithPastes()) << c.typed;
    }
}

TEST_F(TerminalReadAheadTest, APasteWhoseEndMarkerComesInTwoReadsEndsThere)
{
    // The library reads the start marker here: nothing was read ahead.
    typeAndAwait(START + "abc\x1b[20");
    wtimeout(stdscr, 0);
    ASSERT_EQ(static_cast<int>(utils::keys::PASTE_KEY), NCursesWrapper::getCharacter());
    std::vector<char> text;
    const auto first = NCursesWrapper::readPastedText(text, 100, 50);
    EXPECT_EQ(3u, first.taken);
    EXPECT_FALSE(first.ended);
    typeAndAwait("1~def");
    EXPECT_TRUE(NCursesWrapper::readPastedText(text, 100, 50).ended);
    EXPECT_EQ("abc", std::string(text.begin(), text.end()));
    EXPECT_EQ(std::vector<std::string>{"T:def"}, readAll());
}

TEST_F(TerminalReadAheadTest, AKeyReadDuringAPasteDropsTheRestOfItAsItComes)
{
    struct Case
    {
        std::string name;
        std::function<void()> leave; // how the reader leaves the paste
    };
    const Case cases[] = {
        {"a key read", [] { EXPECT_EQ(ERR, NCursesWrapper::getCharacter()); }},
        {"the rest dropped", [] { NCursesWrapper::dropRestOfPaste(); }},
        {"the burst dropped", [] { EXPECT_FALSE(NCursesWrapper::dropInputUntilPause(20)); }},
    };
    for (const Case& c : cases)
    {
        typeAndAwait(START + "ab\x1b" "dd");
        ASSERT_EQ(std::vector<std::string>{PASTE}, readAll()) << c.name;
        wtimeout(stdscr, 0);
        c.leave();
        // The rest of the paste, then the keys typed after it, one by one.
        typeAndAwait("gg\x1b[20");
        EXPECT_EQ(ERR, NCursesWrapper::getCharacter()) << c.name;
        typeAndAwait("0dG" + END + "q\x1bOA");
        EXPECT_EQ((std::vector<std::string>{"K:113", "K:" + std::to_string(KEY_UP)}), readAll()) << c.name;
    }
}

// The rest of a key's sequence, or of a marker, comes 0.2 s after its
// first bytes were read, as over a slow link: far past the Esc delay.
TEST_F(TerminalReadAheadTest, AControlSequenceSplitByASlowLinkIsStillOneAndALoneEscIsNot)
{
    struct Case
    {
        std::string first;
        std::string rest;
        std::vector<std::string> reads;
    };
    const Case cases[] = {
        {"\x1b[6", "~x", {"K:" + std::to_string(KEY_NPAGE), "T:x"}},
        {"\x1b[20", "0~ab" + END + "c", {"P:ab", "T:c"}},
        // An Esc and a byte that begin no control sequence: the Esc delay
        // holds, the Esc comes alone and what follows it as text.
        {"\x1bO", "Ax", {"K:27", "T:OAx"}},
    };
    for (const Case& c : cases)
    {
        terminal->type(c.first);
        std::thread rest([this, &c] {
            // Once the reads below have taken the first bytes.
            int pending = 1;
            while (::ioctl(terminal->keyboard(), FIONREAD, &pending) == 0 && pending > 0)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            terminal->type(c.rest);
        });
        ASSERT_TRUE(terminal->awaitPending(1));
        std::vector<std::string> reads;
        for (int i = 0; i < 100 && reads != c.reads; ++i)
        {
            for (std::string& read : readAllWithPastes())
            {
                // Text that came in two reads is one text.
                if (!reads.empty() && read.starts_with("T:") && reads.back().starts_with("T:"))
                {
                    reads.back() += read.substr(2);
                }
                else
                {
                    reads.push_back(read);
                }
            }
            if (reads != c.reads)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        rest.join();
        EXPECT_EQ(c.reads, reads) << c.first;
    }
}

// What the stall listener is told, in order.
class PasteStallTest : public TerminalReadAheadTest
{
protected:
    void SetUp() override
    {
        TerminalReadAheadTest::SetUp();
        NCursesWrapper::setPasteStallListener([this](NCursesWrapper::PasteStall stall) { told.push_back(stall); });
    }

    void TearDown() override
    {
        NCursesWrapper::setPasteStallListener(nullptr);
        TerminalReadAheadTest::TearDown();
    }

    // A paste that began and brought "ab", and nothing more.
    void beginStoppedPaste()
    {
        typeAndAwait(START + "ab");
        ASSERT_EQ(std::vector<std::string>{PASTE}, readAll());
    }

    using Stall = NCursesWrapper::PasteStall;
    std::vector<Stall> told;
};

TEST_F(PasteStallTest, APasteReadThatStopsStaysOpenAndIsToldStalled)
{
    beginStoppedPaste();
    std::vector<char> text;
    // Its reader waits longer than a second: the wait ends at the second,
    // with the paste still open.
    bool ended = false;
    for (int i = 0; i < 10 && told.empty(); ++i)
    {
        ended = NCursesWrapper::readPastedText(text, 100, 1500).ended;
    }
    EXPECT_FALSE(ended);
    EXPECT_EQ("ab", std::string(text.begin(), text.end()));
    EXPECT_EQ(std::vector<Stall>{Stall::STALLED}, told);
    // Its rest, Esc and all, is text; its reader shows its end itself.
    typeAndAwait("\x1b" "dd" + END + "z");
    EXPECT_EQ("\x1b" "dd", pastedText());
    EXPECT_EQ(std::vector<Stall>{Stall::STALLED}, told);
    EXPECT_EQ(std::vector<std::string>{"T:z"}, readAll());
}

TEST_F(PasteStallTest, APasteDroppedThatStopsHoldsTheKeysUntilItsEnd)
{
    beginStoppedPaste();
    wtimeout(stdscr, 1500);
    EXPECT_EQ(ERR, NCursesWrapper::getCharacter());
    EXPECT_EQ(std::vector<Stall>{Stall::STALLED}, told);
    // Bytes that come later are the paste's, up to its end marker.
    typeAndAwait("x");
    wtimeout(stdscr, 0);
    EXPECT_EQ(ERR, NCursesWrapper::getCharacter());
    typeAndAwait("y" + END + "q");
    EXPECT_EQ('q', NCursesWrapper::getCharacter());
    EXPECT_EQ((std::vector<Stall>{Stall::STALLED, Stall::ENDED}), told);
}

TEST_F(PasteStallTest, CtrlCGivesUpAPasteDroppedThatStopped)
{
    // Between commands ctrl+c is only recorded.
    utils::helpers::resetInterruptionState();
    beginStoppedPaste();
    wtimeout(stdscr, 1500);
    EXPECT_EQ(ERR, NCursesWrapper::getCharacter());
    ASSERT_EQ(std::vector<Stall>{Stall::STALLED}, told);
    ::raise(SIGINT);
    wtimeout(stdscr, 100);
    EXPECT_EQ(ERR, NCursesWrapper::getCharacter());
    EXPECT_EQ((std::vector<Stall>{Stall::STALLED, Stall::DROPPED}), told);
    // The keys typed then are keys.
    typeAndAwait("q");
    EXPECT_EQ('q', NCursesWrapper::getCharacter());

    // ctrl+c while a dropped paste still comes: it is dropped up to its
    // end, and said to be cut.
    told.clear();
    typeAndAwait(START + "ab");
    ASSERT_EQ(std::vector<std::string>{PASTE}, readAll());
    wtimeout(stdscr, 0);
    EXPECT_EQ(ERR, NCursesWrapper::getCharacter());
    ::raise(SIGINT);
    typeAndAwait("cd" + END + "r");
    EXPECT_EQ('r', NCursesWrapper::getCharacter());
    EXPECT_EQ(std::vector<Stall>{Stall::DROPPED}, told);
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
        utils::helpers::installHangUpHandlers();
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        terminal->type("abc");
        if (!terminal->awaitPending(3))
        {
            return 2;
        }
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

// The handlers and the run-end record are the process's: each case runs in
// a child process of its own (which ends within 20 s), with every handler
// of the editor in, and begins with a paste that brought "ab" and waits for
// more. None when that failed.
struct BegunPaste
{
    SettingsScope settings;
    std::unique_ptr<PtyTerminal> terminal;
};

std::unique_ptr<BegunPaste> beginPasteWithHandlers()
{
    ::alarm(20);
    utils::helpers::installSignalHandlers();
    auto begun = std::make_unique<BegunPaste>();
    begun->terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
    begun->terminal->type(START + "ab");
    if (!begun->terminal->awaitPending(START.size() + 2))
    {
        return nullptr;
    }
    wtimeout(stdscr, 0);
    if (NCursesWrapper::readKey() != static_cast<int>(utils::keys::PASTE_KEY))
    {
        return nullptr;
    }
    return begun;
}

bool isPending(int signal)
{
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, signal) == 1;
}

bool keyWaitLetsThrough(int signal)
{
    const sigset_t mask = utils::helpers::keyWaitMask();
    return sigismember(&mask, signal) == 0;
}

// A signal that ends the run comes while a paste comes in: it waits while
// the paste is open, and cuts it, so that none of it is kept; the rest of
// the paste is dropped up to its end marker, and only the key wait after
// that lets the signal in.
int pasteCutByRunEnd(int signal)
{
    const auto begun = beginPasteWithHandlers();
    if (!begun)
    {
        return 2;
    }
    PtyTerminal* const terminal = begun->terminal.get();
    ::kill(::getpid(), signal);
    std::vector<char> text;
    const auto read = NCursesWrapper::readPastedText(text, 100, 50);
    if (!read.interrupted || read.ended || utils::helpers::isTerminalLost() || !isPending(signal))
    {
        return 4; // the paste is cut, the signal still waits
    }
    // Its reader gives it up; the rest comes and goes.
    NCursesWrapper::dropRestOfPaste();
    terminal->type("cd\x1b[20");
    if (!terminal->awaitPending(6) || NCursesWrapper::getCharacter() != ERR || utils::helpers::isTerminalLost())
    {
        return 5;
    }
    terminal->type("1~q");
    if (!terminal->awaitPending(3) || NCursesWrapper::getCharacter() != 'q' || utils::helpers::isTerminalLost())
    {
        return 6; // the key after the paste is read before the signal is let in
    }
    if (NCursesWrapper::getCharacter() != ERR || !utils::helpers::isTerminalLost())
    {
        return 7; // the key wait lets it in
    }
    return 0;
}

// A stop that comes while a paste comes in waits until its end: the paste
// is read whole, and the key wait after it lets the stop in.
int stopWaitsForThePastesEnd()
{
    const auto begun = beginPasteWithHandlers();
    if (!begun)
    {
        return 2;
    }
    PtyTerminal* const terminal = begun->terminal.get();
    ::kill(::getpid(), SIGTSTP);
    // The paste's bytes so far are taken, and more of it is waited for.
    std::vector<char> text;
    const auto first = NCursesWrapper::readPastedText(text, 100, 50);
    if (first.interrupted || first.ended || utils::helpers::JobControl::isStopAsked())
    {
        return 4;
    }
    terminal->type("c\x1a" "d" + END);
    if (!terminal->awaitPending(3 + END.size()))
    {
        return 4;
    }
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i)
    {
        const auto read = NCursesWrapper::readPastedText(text, 100, 50);
        ended = read.ended;
        if (read.interrupted || utils::helpers::JobControl::isStopAsked() || (!ended && keyWaitLetsThrough(SIGTSTP)))
        {
            return 5; // nothing cuts the paste, nor lets the stop in
        }
    }
    if (!ended || std::string(text.begin(), text.end()) != "abc\x1a" "d")
    {
        return 6;
    }
    if (!isPending(SIGTSTP) || !keyWaitLetsThrough(SIGTSTP))
    {
        return 7; // the stop waits, for the key wait
    }
    return 0;
}

// A paste dropped that stopped coming holds the keys, and a signal that
// ends the run and comes during that wait ends it all the same: the paste
// has brought nothing for a second, so it is over, and the run ends.
int stalledPasteEndsWithTheRun()
{
    const auto begun = beginPasteWithHandlers();
    if (!begun)
    {
        return 2;
    }
    // The signal comes once the key read below waits for the paste (the
    // thread blocks it, as every thread of the editor does).
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(::getpid(), SIGTERM);
    });
    wtimeout(stdscr, -1);
    int result = 4;
    try
    {
        NCursesWrapper::getCharacter();
    }
    catch (const utils::exception::OstrelTerminalLostException&)
    {
        result = utils::helpers::endingSignalName() == "SIGTERM" ? 0 : 5;
    }
    sender.join();
    return result;
}

TEST(TerminalReadAheadDeathTest, ASignalThatEndsTheRunCutsAPasteAndComesAfterItsRest)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT})
    {
        EXPECT_EXIT(std::_Exit(pasteCutByRunEnd(signal)), ::testing::ExitedWithCode(0), "") << signal;
    }
}

TEST(TerminalReadAheadDeathTest, AStopWaitsUntilThePasteIsInWhole)
{
    EXPECT_EXIT(std::_Exit(stopWaitsForThePastesEnd()), ::testing::ExitedWithCode(0), "");
}

TEST(TerminalReadAheadDeathTest, ASignalThatEndsTheRunEndsTheWaitForAStalledPaste)
{
    EXPECT_EXIT(std::_Exit(stalledPasteEndsWithTheRun()), ::testing::ExitedWithCode(0), "");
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
