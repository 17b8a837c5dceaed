/*
 * Checks where the cursor lands when the editor switches between text and hex mode, and which mode
 * is configured afterwards. Each case sets the start mode, builds a document model, applies its
 * edits and sends one or more switches through a handler. The mode lives in global configuration,
 * not in the model, so it carries over from one switch to the next within a settings scope.
 */
#include "actions/SwitchModeAction.h"

#include "actions/ActionHandler.h"
#include "core/Configuration.h"
#include "core/Globals.h"
#include "tests/document/OrchestratorTestSupport.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrel::test
{
namespace
{
using action::ActionHandler;
using action::SwitchModeAction;
using action::SwitchModeActionInput;
using VP = VirtualPosition;

VP switchMode(DocumentModel& model, VP cursor)
{
    ActionHandler handler(model.orchestrator, nullptr);
    return handler
        .handle(std::make_unique<SwitchModeAction>(
            SwitchModeActionInput(cursor, model.window, model.storage, model.orchestrator)))
        .getResult();
}

struct SwitchCase
{
    const char* name;
    // Raw bytes. A hex escape swallows every hex digit after it, so a literal is split where such
    // a character follows, as in "\x82\xAC" "a".
    std::string file;
    // Edits: inserted runs (offset, bytes) and one deletion.
    std::vector<std::pair<uint64_t, std::string>> runs;
    // The end is exclusive: {1, 0} to {2, 0} removes only the byte at offset 1, and later bytes
    // keep their positions.
    std::optional<std::pair<VP, VP>> deletion;
    // The second number counts bytes within a run inserted at the offset. Two bytes inserted at 1
    // take (1, 0) and (1, 1), and the file's own byte 1 becomes (1, 2).
    VP cursor;
    VP expected;
};

TEST(SwitchModeActionTest, TextModeCursorGoesBackToTheLeadByteOfItsCharacter)
{
    // In "a\xC3\xA9z" offset 2 holds a continuation byte, so the cursor steps back to the lead
    // byte at 1. The walk skips deleted bytes and stops at the first valid position.
    const std::vector<SwitchCase> cases = {
        {"second byte of two", "a\xC3\xA9z", {}, std::nullopt, {2, 0}, {1, 0}},
        {"third byte of three", "\xE2\x82\xAC", {}, std::nullopt, {2, 0}, {0, 0}},
        {"lead byte", "a\xC3\xA9z", {}, std::nullopt, {1, 0}, {1, 0}},
        {"one-byte character", "a\xC3\xA9z", {}, std::nullopt, {3, 0}, {3, 0}},
        {"past the end", "a\xC3\xA9", {}, std::nullopt, {3, 0}, {3, 0}},
        {"lead in an inserted run", "x\xACy", {{1, "\xE2\x82"}}, std::nullopt, {1, 2}, {1, 0}},
        {"inside an inserted run", "xy", {{1, "\xC3\xA9"}}, std::nullopt, {1, 1}, {1, 0}},
        {"over a deletion", "\xE2Z\x82\xACz", {}, std::pair<VP, VP>{{1, 0}, {2, 0}}, {3, 0}, {0, 0}},
        {"document starts with a continuation byte", "\x82\xAC" "a", {}, std::nullopt, {1, 0}, {0, 0}},
        {"first valid position after a deletion", "Q\x82\xAC", {}, std::pair<VP, VP>{{0, 0}, {1, 0}}, {2, 0},
         {1, 0}},
        // No lead byte within a character's reach: the stray byte stands alone.
        {"long run of stray continuation bytes", "a" + std::string(10, '\x80'), {}, std::nullopt, {9, 0}, {9, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh scope per case puts the mode back to text; otherwise every second switch would
        // end in text mode and fail the check below.
        SettingsScope settings(false);
        DocumentModel model(c.file);
        for (const auto& [offset, bytes] : c.runs)
        {
            model.insert(offset, 0, bytes);
        }
        if (c.deletion)
        {
            model.remove(c.deletion->first, c.deletion->second);
        }
        EXPECT_EQ(switchMode(model, c.cursor), c.expected);
        EXPECT_TRUE(configuration->isHexMode());
    }
}

TEST(SwitchModeActionTest, EachSwitchFlipsTheConfiguredModeButNotTheStartMode)
{
    SettingsScope settings(false);
    DocumentModel model("a\xC3\xA9");
    EXPECT_EQ(switchMode(model, {2, 0}), VP(1, 0));
    EXPECT_TRUE(configuration->isHexMode());
    EXPECT_FALSE(isHexMode);
    // The switch back to text moves the cursor too, so the adjustment does not depend on the
    // direction of the switch.
    EXPECT_EQ(switchMode(model, {2, 0}), VP(1, 0));
    EXPECT_FALSE(configuration->isHexMode());
}

TEST(SwitchModeActionTest, EditorStartedInHexModeKeepsTheCursor)
{
    SettingsScope settings(true);
    DocumentModel model("a\xC3\xA9");
    // Offset 2 is inside a two-byte character, yet the cursor stays there in both directions,
    // because the editor started in hex mode.
    EXPECT_EQ(switchMode(model, {2, 0}), VP(2, 0));
    EXPECT_FALSE(configuration->isHexMode());
    EXPECT_EQ(switchMode(model, {2, 0}), VP(2, 0));
    EXPECT_TRUE(configuration->isHexMode());
}
} // namespace
} // namespace ostrel::test
