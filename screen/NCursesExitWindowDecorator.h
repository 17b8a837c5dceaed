#pragma once

#include "screen/SubWindowInterface.h"

#include <string>
#include <vector>

namespace ostrel::windows
{
// The framed quit box in the middle of the screen: whether the document has
// unsaved changes, and the yes/no question.
class NCursesExitWindowDecorator : public SubWindowInterface
{
public:
    NCursesExitWindowDecorator(std::shared_ptr<MainWindowInterface> parentWindow, WindowImplInterface* window);
    ~NCursesExitWindowDecorator() override;

    void print(const utils::ScreenBuffer& buffer) override;
    // The visit composes the rows; the border is drawn over them afterwards.
    void refreshBuffer(printer::PrintingVisitorInterface* visitor, printer::OptionalFrame frame) override;

    const std::vector<std::u32string>& getText() const { return text; }

    // An empty row, then the question; the blanks in front lie partly under
    // the border.
    static inline const std::vector<std::u32string> text{U"\n", U"          Quit: y/n"};
    static inline const std::u32string CHANGES_HAS_BEEN_MADE = U"   You have unsaved changes  ";
    static inline const std::u32string NO_CHANGES_HAS_BEEN_MADE = U"   No changes has been made  ";
};
} // namespace ostrel::windows
