#pragma once

#include "screen/ScreenBuffer.h"
#include "screen/SubWindowInterface.h"

#include <list>
#include <optional>
#include <string>

namespace ostrel::reader
{
class Reader;
}

namespace ostrel::windows
{
// The last terminal row, left of the progress area: the editor mode, short
// messages (success green, failure red) and the line an input reader is
// editing. It keeps the histories of typed ':' lines, text searches and hex
// searches, each with its own cursor, and the reader that is active.
class NCursesBottomBarWindowDecorator : public SubWindowInterface
{
public:
    using History = std::list<std::u32string>;

    NCursesBottomBarWindowDecorator(std::shared_ptr<MainWindowInterface> parentWindow, WindowImplInterface* window);
    ~NCursesBottomBarWindowDecorator() override;

    // Draws row 0 cut to the room left of the progress area, coloured, with
    // the cursor after it.
    void print(const utils::ScreenBuffer& buffer) override;
    // The room left of the progress area on the terminal as it is now.
    static uint64_t textColumns();
    void refreshBuffer(printer::PrintingVisitorInterface* visitor, printer::OptionalFrame frame) override;

    // The active input reader; null when none. Not owned.
    void setReader(reader::Reader* activeReader) { reader = activeReader; }
    reader::Reader* getCurrentReader() const { return reader; }

    void addToActionHistory(std::u32string&& entry);
    bool isActionHistoryEmpty() const { return actionHistory.empty(); }
    bool isActionHistoryIteratorAtBegining() const;
    bool isActionHistoryIteratorAtLastPos() const;
    History::const_iterator getActionHistoryBegin() const { return actionHistory.cbegin(); }
    History::const_iterator getActionHistoryEnd() const { return actionHistory.cend(); }
    void setActionHistoryIteratorAtEnd() { actionHistoryIterator = actionHistory.end(); }
    std::optional<std::u32string> getCurrFromActionHistory();
    std::optional<std::u32string> getNextFromActionHistory();
    std::optional<std::u32string> getPreviousFromActionHistory();

    void addToSearchHistory(std::u32string&& entry);
    bool isSearchHistoryEmpty() const { return searchHistory.empty(); }
    bool isSearchHistoryIteratorAtBegining() const;
    bool isSearchHistoryIteratorAtLastPos() const;
    History::const_iterator getSearchHistoryBegin() const { return searchHistory.cbegin(); }
    History::const_iterator getSearchHistoryEnd() const { return searchHistory.cend(); }
    void setSearchHistoryIteratorAtEnd() { searchHistoryIterator = searchHistory.end(); }
    std::optional<std::u32string> getCurrFromSearchHistory();
    std::optional<std::u32string> getNextFromSearchHistory();
    std::optional<std::u32string> getPreviousFromSearchHistory();

    void addToSearchHexHistory(std::u32string&& entry);
    bool isSearchHexHistoryEmpty() const { return searchHexHistory.empty(); }
    bool isSearchHexHistoryIteratorAtBegining() const;
    bool isSearchHexHistoryIteratorAtLastPos() const;
    History::const_iterator getSearchHexHistoryBegin() const { return searchHexHistory.cbegin(); }
    History::const_iterator getSearchHexHistoryEnd() const { return searchHexHistory.cend(); }
    void setSearchHexHistoryIteratorAtEnd() { searchHexHistoryIterator = searchHexHistory.end(); }
    std::optional<std::u32string> getCurrFromSearchHexHistory();
    std::optional<std::u32string> getNextFromSearchHexHistory();
    std::optional<std::u32string> getPreviousFromSearchHexHistory();

    // The message texts and their colours.
    const utils::ScreenBuffer::KeywordColors& getKeywordColors() const { return keywordColors; }

private:
    reader::Reader* reader = nullptr;
    History::iterator actionHistoryIterator;
    History::iterator searchHistoryIterator;
    History::iterator searchHexHistoryIterator;
    History actionHistory;
    History searchHistory;
    History searchHexHistory;
    utils::ScreenBuffer::KeywordColors keywordColors;
};
} // namespace ostrel::windows
