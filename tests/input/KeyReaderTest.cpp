#include "input/KeyReader.h"

#include "core/Globals.h"
#include "screen/NCursesWrapper.h"
#include "screen/WindowImplInterface.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>

namespace ostrel::test
{
namespace
{
using utils::datatypes::OSTREL_MODE;
using utils::helpers::KeyReader;

constexpr char32_t NO_KEY = static_cast<char32_t>(-1);
// The end of a wait by the watch of the window's file.
constexpr int WATCH = utils::NCursesWrapper::WATCH_KEY;

// A terminal window whose first reads are scripted; once the script is used
// up it reads the real terminal, as the window of the editor does.
class ScriptedWindow : public windows::WindowImplInterface
{
public:
    mutable std::deque<int> script;
    mutable int reads = 0;

    int getCharacter() const override
    {
        ++reads;
        if (!script.empty())
        {
            const int key = script.front();
            script.pop_front();
            return key;
        }
        return wgetch(stdscr);
    }

    bool isCursorEnabled() const override { return true; }
    bool isWindowVisible() const override { return true; }
    Position getCursorPosition(bool) const override { return {0, 0}; }
    Position getWindowDimensions() const override { return {0, 0}; }
    uint64_t getNoColumns() const override { return 0; }
    uint64_t getNoRows() const override { return 0; }
    std::pair<Position, bool> moveCursor(utils::Direction, std::shared_ptr<utils::windows::WindowInformationInterface>,
                                         std::optional<uint64_t>, const utils::ScreenBuffer&, bool) override
    {
        return {{0, 0}, false};
    }
    const utils::datatypes::Uuid& getUUID() const override { return id; }
    void destroyDisplayedWindow() const override {}
    void disableCursor() override {}
    void drawWindowFrame() override {}
    void enableCursor() override {}
    void hide() override {}
    void moveWindow(uint64_t, uint64_t) override {}
    void print(const utils::ScreenBuffer&, bool) override {}
    void refreshWindow() const override {}
    void resizeWindow(uint64_t, uint64_t, uint64_t, uint64_t) override {}
    void setBlockingRead() const override {}
    void setCursorAtPos(const Position&, bool) const override {}
    void setNonBlockingRead() const override {}
    void show() override {}
    void switchWrapper(utils::NCursesWrapper*) const override {}

private:
    utils::datatypes::Uuid id{std::string("00")};
};

class KeyReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings = std::make_unique<SettingsScope>();
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
    }

    void TearDown() override
    {
        currentOstrelMode = OSTREL_MODE::READ;
        terminal.reset();
        settings.reset();
    }

    // Types bytes and waits until the terminal has them, so that reads
    // which do not block find them.
    void typeAndWait(const std::string& bytes)
    {
        terminal->type(bytes);
        wtimeout(stdscr, 1000);
        const int first = wgetch(stdscr);
        ASSERT_NE(ERR, first);
        ungetch(first);
    }

    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    ScriptedWindow window;
    KeyReader reader;
};

TEST_F(KeyReaderTest, ReadModeAssemblesMultiByteCharactersFromTheTerminal)
{
    struct Case
    {
        std::string bytes;
        char32_t expected;
    };
    const Case cases[] = {
        {"a", U'a'},
        {"\xC3\xA9", 0xA9C3},             // é: lead byte in bits 0 to 7
        {"\xE2\x82\xAC", 0xAC82E2},       // €
        {"\xF0\x9F\x98\x80", 0x80989FF0}, // 😀
        {"\xA9", 0xA9},                   // a lone continuation byte
    };
    for (const auto& [bytes, expected] : cases)
    {
        typeAndWait(bytes);
        EXPECT_EQ(expected, reader.getNextCharacterFromInputBufferActionReadMode(&window)) << bytes;
        EXPECT_EQ(-1, wgetdelay(stdscr)) << "reads are blocking again";
    }
}

TEST_F(KeyReaderTest, ReadModeFillsMissingBytesWithZeroAfterTheEmptyReads)
{
    wtimeout(stdscr, 0);
    window.script = {0xE2};
    EXPECT_EQ(char32_t{0xE2}, reader.getNextCharacterFromInputBufferActionReadMode(&window));
    EXPECT_EQ(-1, wgetdelay(stdscr));

    // The buffer is emptied between reads: the next character is whole.
    typeAndWait("\xC3\xA9");
    EXPECT_EQ(char32_t{0xA9C3}, reader.getNextCharacterFromInputBufferActionReadMode(&window));
}

TEST_F(KeyReaderTest, ReadModeWaitsForTheRestOfACharacterThatComesLater)
{
    // A slow link or the terminal driver's buffer cut the character after
    // its lead byte: its rest comes after the tight retries are over.
    const LongCharacterRestWait wait;
    typeAndWait("\xC3");
    wtimeout(stdscr, 0);
    std::thread rest([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        terminal->type("\xA9");
    });
    EXPECT_EQ(char32_t{0xA9C3}, reader.getNextCharacterFromInputBufferActionReadMode(&window));
    rest.join();
    EXPECT_EQ(-1, wgetdelay(stdscr));
}

TEST_F(KeyReaderTest, ReadModePassesItsKeysThroughAndNoOtherSpecialKey)
{
    for (int key : {KEY_DOWN, KEY_UP, KEY_LEFT, KEY_RIGHT, 10, KEY_ENTER, KEY_RESIZE, 8, 127, KEY_BACKSPACE, 9, 27, WATCH})
    {
        wtimeout(stdscr, 0);
        window.script = {key};
        EXPECT_EQ(static_cast<char32_t>(key), reader.getNextCharacterFromInputBufferActionReadMode(&window));
        EXPECT_EQ(-1, wgetdelay(stdscr));
    }
    // Special keys these modes do not bind are no key, never the character
    // of their low byte (End would be 'h', Shift+Tab 'a', Delete 'J').
    for (int key : {KEY_END, KEY_HOME, KEY_DC, KEY_IC, KEY_BTAB, KEY_NPAGE, KEY_PPAGE, KEY_F(1), KEY_F(12), KEY_MOUSE})
    {
        wtimeout(stdscr, 0);
        window.script = {key};
        EXPECT_EQ(NO_KEY, reader.getNextCharacterFromInputBufferActionReadMode(&window)) << keyname(key);
        EXPECT_EQ(-1, wgetdelay(stdscr));
    }
    // A special key arriving within a character ends it and is read next.
    wtimeout(stdscr, 0);
    window.script = {0xC3};
    ungetch(KEY_END);
    EXPECT_EQ(char32_t{0xC3}, reader.getNextCharacterFromInputBufferActionReadMode(&window));
    wtimeout(stdscr, 0);
    EXPECT_EQ(KEY_END, utils::NCursesWrapper::readKey());
}

TEST_F(KeyReaderTest, ReadModeRetriesEmptyReadsSixtyFourTimes)
{
    // A key found by a retry is taken.
    window.script = std::deque<int>(64, ERR);
    window.script.push_back('q');
    EXPECT_EQ(U'q', reader.getNextCharacterFromInputBufferActionReadMode(&window));
    EXPECT_EQ(65, window.reads);

    // One more empty read means no key.
    window.reads = 0;
    window.script = std::deque<int>(65, ERR);
    window.script.push_back('q');
    EXPECT_EQ(NO_KEY, reader.getNextCharacterFromInputBufferActionReadMode(&window));
    EXPECT_EQ(65, window.reads);
    EXPECT_EQ(-1, wgetdelay(stdscr));
}

TEST_F(KeyReaderTest, WriteModeHandsOverSingleBytesWithoutBlocking)
{
    currentOstrelMode = OSTREL_MODE::WRITE;
    typeAndWait("\xC3\xA9");
    EXPECT_EQ(char32_t{0xC3}, reader.getNextCharacterFromInputBuffer(&window));
    EXPECT_EQ(0, wgetdelay(stdscr));
    EXPECT_EQ(char32_t{0xA9}, reader.getNextCharacterFromInputBuffer(&window));

    // A key code that is not a write-mode key comes back unpacked.
    window.script = {262};
    EXPECT_EQ(char32_t{262}, reader.getNextCharacterFromInputBuffer(&window));
    EXPECT_EQ(0, wgetdelay(stdscr));

    // After a burst, an empty input answers -1 instead of waiting.
    EXPECT_EQ(NO_KEY, reader.getNextCharacterFromInputBuffer(&window));
}

TEST_F(KeyReaderTest, WriteModeKeysLeaveTheTimeoutAlone)
{
    currentOstrelMode = OSTREL_MODE::WRITE;
    for (int key : {4, 21, 11, 24, KEY_NPAGE, KEY_PPAGE, 27, KEY_RESIZE, 127, WATCH})
    {
        wtimeout(stdscr, -1);
        window.script = {key};
        EXPECT_EQ(static_cast<char32_t>(key), reader.getNextCharacterFromInputBuffer(&window));
        EXPECT_EQ(-1, wgetdelay(stdscr)) << key;
    }
    // In read mode the same control keys are typed text.
    currentOstrelMode = OSTREL_MODE::READ;
    window.script = {4};
    EXPECT_EQ(char32_t{4}, reader.getNextCharacterFromInputBuffer(&window));
}

TEST_F(KeyReaderTest, WriteModeTakesTheFirstKeyOfTheRetries)
{
    currentOstrelMode = OSTREL_MODE::WRITE;
    window.script = {ERR};
    typeAndWait("z");
    EXPECT_EQ(U'z', reader.getNextCharacterFromInputBuffer(&window));
    EXPECT_EQ(0, wgetdelay(stdscr));
}

TEST_F(KeyReaderTest, BelowTheMinimumSizeOnlyAResizeGetsThrough)
{
    terminal.reset();
    terminal = std::make_unique<PtyTerminal>("xterm-256color", 10, 40);
    // Waiting: the keys typed meanwhile are dropped, the resize and the end
    // of a wait by the watch come back (the loop takes the watch's events).
    window.script = {'x', 'G', 4, ':', KEY_RESIZE};
    EXPECT_EQ(char32_t{KEY_RESIZE}, reader.getNextCharacterFromInputBuffer(&window));
    EXPECT_EQ(5, window.reads);
    window.script = {'x', WATCH};
    EXPECT_EQ(static_cast<char32_t>(WATCH), reader.getNextCharacterFromInputBuffer(&window));
    // Polling: a dropped key leaves the read polling, and no key follows.
    currentOstrelMode = OSTREL_MODE::WRITE;
    wtimeout(stdscr, 0);
    window.script = {'a'};
    EXPECT_EQ(NO_KEY, reader.getNextCharacterFromInputBuffer(&window));
    currentOstrelMode = OSTREL_MODE::READ;
    wtimeout(stdscr, 0);
    window.script = {'x'};
    EXPECT_EQ(NO_KEY, reader.getNextCharacterFromInputBuffer(&window));
    // Big enough again, keys act.
    terminal.reset();
    terminal = std::make_unique<PtyTerminal>("xterm-256color", 11, 40);
    window.script = {'x'};
    EXPECT_EQ(U'x', reader.getNextCharacterFromInputBuffer(&window));
}
} // namespace
} // namespace ostrel::test
