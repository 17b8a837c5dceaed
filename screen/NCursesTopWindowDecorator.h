#pragma once

#include "screen/ScreenBuffer.h"
#include "screen/SubWindowInterface.h"

namespace ostrel::windows
{
// The first terminal row: the name of the main window's file, centred, the
// whole row in the window colours.
class NCursesTopWindowDecorator : public SubWindowInterface
{
public:
    NCursesTopWindowDecorator(std::shared_ptr<MainWindowInterface> parentWindow, WindowImplInterface* window);
    ~NCursesTopWindowDecorator() override;

    // Paints the row's text and its blanks in the window colours and draws it.
    void print(const utils::ScreenBuffer& buffer) override;
    void refreshBuffer(printer::PrintingVisitorInterface* visitor, printer::OptionalFrame frame) override;

    // Every distinct row text printed so far, plus the blank.
    const utils::ScreenBuffer::KeywordColors& getKeywordColors() const { return keywordColors; }

private:
    utils::ScreenBuffer::KeywordColors keywordColors;
};
} // namespace ostrel::windows
