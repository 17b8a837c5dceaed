/*
 * Checks how a sub window treats the terminal window beneath it and the parent it holds, using
 * NCursesProgressWindowDecorator over a FakeWindowImpl. The decorator takes over the fake, given
 * as a raw pointer, and shares ownership of the parent. The tests follow cursor calls, the order
 * of destruction and a change of parent.
 */
#include "screen/SubWindowInterface.h"

#include "screen/NCursesProgressWindowDecorator.h"
#include "tests/screen/SubWindowTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::test;
using ostrel::windows::MainWindowInterface;
using ostrel::windows::NCursesProgressWindowDecorator;

// A parent that is never used as a window: the base only holds it.
std::shared_ptr<MainWindowInterface> fakeParent(const std::shared_ptr<int>& owner)
{
    // The aliasing constructor shares the count of `owner`, so the parent lives as long as the int
    // does. The cast pointer may be compared but not dereferenced.
    return std::shared_ptr<MainWindowInterface>(owner, reinterpret_cast<MainWindowInterface*>(owner.get()));
}

TEST(SubWindowInterfaceTest, CursorCallsSkipTheScreenSizeCheck)
{
    auto log = std::make_shared<Log>();
    NCursesProgressWindowDecorator window(nullptr, new FakeWindowImpl(log));
    window.setCursor({0, 7});
    EXPECT_EQ(window.getCursorPosition(), (std::pair<uint64_t, uint64_t>{0, 7}));
    EXPECT_EQ(*log, (Log{"setCursorAtPos:0,7:unchecked", "getCursorPosition:unchecked"}));
}

TEST(SubWindowInterfaceTest, DeletesItsTerminalWindowWhileTheParentIsStillHeld)
{
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> watch = owner;
    bool parentAliveAtDeletion = false;
    auto window = std::make_unique<NCursesProgressWindowDecorator>(
        fakeParent(owner), new FakeWindowImpl(std::make_shared<Log>(), [&]() { parentAliveAtDeletion = !watch.expired(); }));
    // From here only the window's share keeps the int alive, so `watch` shows when the window lets
    // go.
    owner.reset();
    ASSERT_FALSE(watch.expired());
    window.reset();
    EXPECT_TRUE(parentAliveAtDeletion);
    EXPECT_TRUE(watch.expired());
}

TEST(SubWindowInterfaceTest, ANewParentLeavesTheWindowsOwnId)
{
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    // The window deletes the fake, so `impl` is valid only while `window` lives.
    auto* impl = new FakeWindowImpl(std::make_shared<Log>());
    NCursesProgressWindowDecorator window(fakeParent(first), impl);
    const auto id = window.getUUID();
    EXPECT_EQ(id, impl->id);
    window.setNewParent(fakeParent(second));
    EXPECT_EQ(window.getParentWindowHandler().get(), reinterpret_cast<MainWindowInterface*>(second.get()));
    EXPECT_EQ(window.getUUID(), id);
    EXPECT_EQ(window.getLibraryWindowHandler(), impl);
}
} // namespace
