// The second key of the two-key commands ('d', 'h', 'y', 'z' followed by
// one more key): a bounded, polling wait for it and its classification.
#include "app/KeyStroke.h"

#include "core/KeyCodes.h"
#include "core/Utf8Util.h"
#include "input/KeyReader.h"
#include "screen/MainWindowInterface.h"
#include "screen/MessagePause.h"
#include "screen/WindowImplInterface.h"

#include <chrono>
#include <ctime>

namespace ostrel::reader
{
namespace
{
using namespace ostrel::utils::keys;
// A prefix gets this long for its second key; the limit is tested only after
// an empty read, so the longest wait is one poll period more.
constexpr std::chrono::nanoseconds SECOND_KEY_TIMEOUT{1'501'000'000};
constexpr struct timespec SECOND_KEY_POLL_PERIOD{0, 100'000'000};

// Puts the terminal window back to blocking reads however the wait ends.
class BlockingReadRestorer
{
public:
    explicit BlockingReadRestorer(const windows::WindowImplInterface* window) : window(window) {}
    ~BlockingReadRestorer() { window->setBlockingRead(); }
    BlockingReadRestorer(const BlockingReadRestorer&) = delete;
    BlockingReadRestorer& operator=(const BlockingReadRestorer&) = delete;

private:
    const windows::WindowImplInterface* window;
};

// Only a plain one-byte character '0' to '9' is a digit. A terminal key code
// above 255 whose lowest byte happens to be a digit (function keys F40 to
// F49 are 0x130 to 0x139) is not.
bool isPlainDigit(char32_t key)
{
    return utils::Utf8Util::getCharacterBytesTakenLight(key, true) == 1 && key >= U'0' && key <= U'9';
}
} // namespace

std::pair<KeyStroke::SecondKeyKind, uint64_t> KeyStroke::waitForSecondKey(const MainWindow& window,
                                                                          utils::datatypes::ChangeType prefix)
{
    const windows::WindowImplInterface* terminal = window->getLibraryWindowHandler();
    terminal->setNonBlockingRead();
    const BlockingReadRestorer restorer(terminal);
    const auto start = std::chrono::steady_clock::now();

    while (true)
    {
        const char32_t key = keyReader->getNextCharacterFromInputBuffer(terminal);
        // The file changed on disk while the prefix waited: the change is
        // taken in, and the command that the second key completes acts on
        // the screen that shows it (or refuses to change text it changed).
        if (key != NO_KEY)
        {
            takeInUnseenChange(window, key);
        }
        if (isPlainDigit(key))
        {
            return {SecondKeyKind::DIGIT, static_cast<uint64_t>(key - U'0')};
        }
        if (key == NO_KEY)
        {
            if (std::chrono::steady_clock::now() - start >= SECOND_KEY_TIMEOUT)
            {
                return {SecondKeyKind::NONE, 0};
            }
            windows::sleepWhole(SECOND_KEY_POLL_PERIOD);
            // The key reader may have put the terminal back to blocking.
            terminal->setNonBlockingRead();
            continue;
        }
        switch (key)
        {
        case U'(':
        case U'<':
        case U'[':
        case U'{':
            return {prefix == utils::datatypes::ChangeType::HIGHLIGHT ? SecondKeyKind::BRACKET_TO_HIGHLIGHT
                                                                      : SecondKeyKind::BRACKET,
                    static_cast<uint64_t>(key)};
        case U'z':
            return {SecondKeyKind::Z_KEY, 0};
        case U'y':
            return {SecondKeyKind::Y_KEY, 0};
        case U'h':
            return {SecondKeyKind::H_KEY, 0};
        case U's':
            return {SecondKeyKind::S_KEY, 0};
        case U'd':
            return {SecondKeyKind::D_KEY, 0};
        case U'g':
            return {SecondKeyKind::LOWER_G_KEY, 0};
        case U'G':
            return {SecondKeyKind::UPPER_G_KEY, 0};
        case U'w':
            return {SecondKeyKind::W_KEY, 0};
        case KEY_RESIZE_CODE:
            defaultRedrawWindows(window);
            return {SecondKeyKind::NONE, 0};
        default:
            // Esc or any key without a meaning here is used up.
            return {SecondKeyKind::NONE, 0};
        }
    }
}
} // namespace ostrel::reader
