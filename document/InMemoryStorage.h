#pragma once

#include "document/AbstractStorage.h"

#include <chrono>
#include <sstream>
#include <string>

namespace ostrel::utils::storage
{
// A storage over a string stream, with a name instead of a file. The cursor
// is the stream's read position; cursor moves, size measurements and writes
// bring the write position along. Single-value appends (operator<<) write at
// the end, where the file storage writes at the cursor.
class InMemoryStorage : public AbstractStorage
{
public:
    // An empty storage; the bool is not used.
    InMemoryStorage(std::string name, bool utf8Check);
    // A copy of the source's whole content; both positions of the source
    // and of the copy are left at 0.
    InMemoryStorage(std::string name, std::iostream& source, std::chrono::nanoseconds modificationTime);

    // Replaces the content; the next reload reports the change.
    void mockReloadStorageContent(const std::vector<char>& bytes);

    bool endOfStream() override;
    bool isFirstLine() override;
    bool isLastLine() override;
    bool isLastPosition(uint64_t pos) override;
    bool isBeginingOfCharacter(uint64_t pos) override;
    bool isValidOstrelStorage() override;
    bool wasFileCreated() const override;
    char peek() override;
    char peek(uint64_t pos) override;
    char32_t getCharacterAtPos(uint64_t pos) override;
    char32_t getCurrentCharacter() override;
    char32_t getCurrentCharacterAndMoveCursor() override;
    uint64_t alignToProperPosition(uint64_t pos) override;
    uint64_t getCurrentPointerPosition() override;
    uint64_t getPreviousCharacterPosition(uint64_t pos) override;
    uint64_t getPreviousCharacterPosition(uint64_t pos, uint64_t n) override;
    uint64_t getBegining() const override;
    int32_t getEnd() const override;
    uint64_t getSize() override;
    uint16_t moveCursorBackward() override;
    uint64_t moveCursorToLineBegining(Direction d) override;
    void appendToBegining(std::vector<char>& bytes, std::shared_ptr<AbstractStorage> target) override;
    void clearState() override;
    void copy(std::shared_ptr<AbstractStorage> src) override;
    uint64_t copy(std::shared_ptr<AbstractStorage> src, uint64_t n) override;
    void copy(std::vector<char32_t>& characters) override;
    void overrideMetadata(MetadataPOD&& metadata) override;
    std::optional<std::pair<uint64_t, uint64_t>> reload(bool unsavedEdits) override;
    // A content replaced and not reported by a reload yet.
    UnseenChange findUnseenChange() override { return reloadFlag ? UnseenChange::OTHER : UnseenChange::NONE; }
    std::chrono::nanoseconds getLastModificationTimestamp() const override;
    std::chrono::nanoseconds getLastReloadTimestamp() const override;
    std::chrono::nanoseconds getOpenTimestamp() const override;
    void setCursor(uint64_t pos) override;
    void setCursorAtTheEnd() override;
    void setPermissions(const struct stat* permissions) override;
    void operator<<(char byte) override;
    void operator<<(char32_t character) override;
    void operator<<(uint64_t value) override;
    void operator<<(std::string text) override;
    void changeName(const std::string& newName) override;
    void writeCharacter(char byte) override;
    void writeCharacter(char32_t character) override;
    void writeCharacter(uint64_t value) override;
    void writeChunk(const std::vector<char>& bytes, uint64_t n) override;
    std::string getAbsolutePath() override;
    std::string getLine() override;
    std::string getPrevLine() override;
    std::string getName() override;
    std::string getPath() const override;
    std::iostream& getRawStream() override;
    // Completion appends every continuation byte that follows.
    void readChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter) override;
    void readChunkAsString(std::string& out, uint64_t n, bool completeCharacter) override;
    MetadataPOD readMetadata() override;
    const struct stat* getPermissions() const override;
    ~InMemoryStorage() override = default;

private:
    std::stringstream stream;
    std::chrono::nanoseconds lastModificationTimestamp{0};
    std::chrono::nanoseconds lastReloadTimestamp{0};
    std::chrono::nanoseconds openTimestamp{0};
    std::string name;
    uint64_t recordedSize = 0;
    bool reloadFlag = false;

    // Writes at the write position, flushes and reports a refused write;
    // both positions then stand where the write ended.
    void writeAndMove(const char* bytes, uint64_t n);
    template <typename Buffer>
    void readInto(Buffer& buffer, uint64_t n, bool completeCharacter);
};
} // namespace ostrel::utils::storage
