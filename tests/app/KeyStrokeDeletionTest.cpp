// The second key of the two-key commands, the deletion commands and the
// '.' key of the key-stroke controller, driven on a pseudo-terminal.
#include "app/KeyStroke.h"

#include "core/Globals.h"
#include "document/FileStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFiller.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace ostrel::test
{
namespace
{
namespace fs = std::filesystem;
using reader::KeyStroke;
using utils::datatypes::ChangeType;
using utils::datatypes::Command;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::SecondKeyKind;
using utils::datatypes::Uuid;
using VP = utils::datatypes::VirtualPosition;

class KeyStrokeDeletionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeyStroke::lastCommand.clear();
        char pattern[] = "/tmp/ostrel-deletion-XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root + "/store");
    }

    void start(const std::string& content)
    {
        settings = std::make_unique<SettingsScope>(false, R"({"storage": ")" + root + R"(/store"})");
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        storageFactory = std::make_shared<utils::storage::FileStorageFactory>();
        manager = windows::WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                                       std::shared_ptr<utils::logger::FileLogPolicy>());
        const std::string path = root + "/doc.txt";
        std::ofstream(path) << content;
        window = manager->addNCursesMainWindow(
            std::make_unique<utils::BufferFiller>(storageFactory->getStorageWithUtf8Check(path), storageFactory));
        manager->addNCursesProgressWindow(window);
        keyStroke = std::make_unique<KeyStroke>(manager, nullptr, storageFactory);
        bottomBar = &manager->addNCursesBottomBarWindow(window);
        id = window->getUUID(false);
        manager->refreshAllWindows(keyStroke->currFrameVisitor, {});
    }

    void TearDown() override
    {
        keyStroke.reset();
        window.reset();
        manager.reset();
        terminal.reset();
        settings.reset();
        KeyStroke::lastCommand.clear();
        currentOstrelMode = OSTREL_MODE::READ;
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::string text()
    {
        const auto& orchestrator = keyStroke->printingOrchestrator;
        return orchestrator
            ->getContinousCharactersAsString(orchestrator->getFirstValidPosition(id), 4096, window->getStorage(), id,
                                             false, {})
            .first;
    }

    std::pair<SecondKeyKind, uint64_t> secondKeyAfter(const std::string& typed, ChangeType prefix)
    {
        terminal->type(typed);
        return keyStroke->waitForSecondKey(window, prefix);
    }

    std::string root;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<utils::storage::FileStorageFactory> storageFactory;
    std::shared_ptr<windows::WindowsManager> manager;
    std::shared_ptr<windows::MainWindowInterface> window;
    std::unique_ptr<KeyStroke> keyStroke;
    KeyStroke::SubWindow* bottomBar = nullptr;
    Uuid id{std::string("00")};
};

TEST_F(KeyStrokeDeletionTest, SecondKeysAreClassifiedAndOtherKeysAreUsedUp)
{
    start("abc\n");
    struct Case
    {
        std::string typed;
        ChangeType prefix;
        SecondKeyKind kind;
        uint64_t value;
    };
    const Case cases[] = {
        {"d", ChangeType::REMOVE, SecondKeyKind::D_KEY, 0},
        {"0", ChangeType::REMOVE, SecondKeyKind::DIGIT, 0},
        {"7", ChangeType::HIGHLIGHT, SecondKeyKind::DIGIT, 7},
        {"(", ChangeType::REMOVE, SecondKeyKind::BRACKET, U'('},
        {"{", ChangeType::COPY, SecondKeyKind::BRACKET, U'{'},
        {"[", ChangeType::HIGHLIGHT, SecondKeyKind::BRACKET_TO_HIGHLIGHT, U'['},
        {"<", ChangeType::HIGHLIGHT, SecondKeyKind::BRACKET_TO_HIGHLIGHT, U'<'},
        {"z", ChangeType::ALIGN, SecondKeyKind::Z_KEY, 0},
        {"y", ChangeType::COPY, SecondKeyKind::Y_KEY, 0},
        {"h", ChangeType::HIGHLIGHT, SecondKeyKind::H_KEY, 0},
        {"s", ChangeType::REMOVE, SecondKeyKind::S_KEY, 0},
        {"g", ChangeType::REMOVE, SecondKeyKind::LOWER_G_KEY, 0},
        {"G", ChangeType::REMOVE, SecondKeyKind::UPPER_G_KEY, 0},
        {"w", ChangeType::REMOVE, SecondKeyKind::W_KEY, 0},
        // A closing bracket, another letter, a wide character, Esc.
        {")", ChangeType::REMOVE, SecondKeyKind::NONE, 0},
        {"x", ChangeType::REMOVE, SecondKeyKind::NONE, 0},
        {"\xc3\xa9", ChangeType::REMOVE, SecondKeyKind::NONE, 0},
        {"\x1b", ChangeType::REMOVE, SecondKeyKind::NONE, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(std::make_pair(c.kind, c.value), secondKeyAfter(c.typed, c.prefix)) << "key " << c.typed;
    }
    // Nothing of the keys above was left waiting in the input.
    EXPECT_EQ(std::make_pair(SecondKeyKind::W_KEY, uint64_t{0}), secondKeyAfter("w", ChangeType::REMOVE));
}

TEST_F(KeyStrokeDeletionTest, DPrefixRecordsOnlyDeletionsAndRepeatUsesTheLatestSecondKey)
{
    start("l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\n");
    terminal->type("x");
    keyStroke->deletionPrefix(window);
    EXPECT_EQ(Command::NONE, KeyStroke::lastCommand.at(id));
    EXPECT_EQ("l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\n", text());

    terminal->type("2");
    keyStroke->deletionPrefix(window);
    EXPECT_EQ(Command::REMOVE_LINES, KeyStroke::lastCommand.at(id));
    EXPECT_EQ("l3\nl4\nl5\nl6\nl7\nl8\n", text());

    // Another prefix's digit is the count of the repeat.
    keyStroke->secondKey = {SecondKeyKind::DIGIT, 1};
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ("l4\nl5\nl6\nl7\nl8\n", text());

    // A bracket read last is no line count: the repeat removes nothing.
    keyStroke->secondKey = {SecondKeyKind::BRACKET, U'('};
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ("l4\nl5\nl6\nl7\nl8\n", text());

    // 'd' '0' records the count 0 and removes nothing, nor does '.'.
    terminal->type("0");
    keyStroke->deletionPrefix(window);
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ(Command::REMOVE_LINES, KeyStroke::lastCommand.at(id));
    EXPECT_EQ("l4\nl5\nl6\nl7\nl8\n", text());

    terminal->type("d");
    keyStroke->deletionPrefix(window);
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ(Command::REMOVE_LINE, KeyStroke::lastCommand.at(id));
    EXPECT_EQ("l6\nl7\nl8\n", text());
}

TEST_F(KeyStrokeDeletionTest, RepeatInSelectionModeKeepsItOnlyForCommandsAfterTheSecondKey)
{
    start("ab\ncd\nef\ngh\n");
    KeyStroke::lastCommand[id] = Command::REMOVE_LINE;
    currentOstrelMode = OSTREL_MODE::SELECTION;
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ("cd\nef\ngh\n", text());
    EXPECT_EQ(OSTREL_MODE::SELECTION, currentOstrelMode);

    KeyStroke::lastCommand[id] = Command::REMOVE_CHARACTER_UNDER_CURSOR;
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ("d\nef\ngh\n", text());
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);

    // A window with no record, and NONE: nothing.
    KeyStroke::lastCommand.erase(id);
    keyStroke->repeatLastCommand(window, *bottomBar);
    KeyStroke::lastCommand[id] = Command::NONE;
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ("d\nef\ngh\n", text());
}

TEST_F(KeyStrokeDeletionTest, BracketDeletionOutsideAnyPairLeavesDocumentAndCursor)
{
    start("a (bc) d\n");
    window->setCursorFromRealPosition({8, 0}, keyStroke->printingOrchestrator, keyStroke->currFrameVisitor, false);
    keyStroke->removeBetweenBrackets(window, U'(');
    EXPECT_EQ("a (bc) d\n", text());
    EXPECT_EQ(VP(8, 0), window->getCursorRealPosition(keyStroke->printingOrchestrator.get()));

    window->setCursorFromRealPosition({4, 0}, keyStroke->printingOrchestrator, keyStroke->currFrameVisitor, false);
    keyStroke->removeBetweenBrackets(window, U'(');
    EXPECT_EQ("a () d\n", text());
}
} // namespace
} // namespace ostrel::test
