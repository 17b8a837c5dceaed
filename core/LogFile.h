#pragma once

#include <cstdint>
#include <string>

namespace ostrel::utils
{
// The editor's log file: lines appended at its end, the file made 0600 and
// never reached through a symbolic link. A log kept within a size limit
// drops its oldest lines, never the newest: the lines that name where
// unsaved edits went must outlive the lines before them.
class LogFile
{
public:
    // Appends text (whole lines, each ending in '\n') to the log at path.
    // When the log would then pass maxSize, it is replaced instead by its
    // newest whole lines that leave room for the text, followed by the
    // text: the kept tail and the text go into a new file beside it, which
    // is synced and renamed over the log, so that a failure at any moment
    // leaves the old log whole. Text longer than maxSize is kept whole all
    // the same. Throws OstrelRuntimeException when nothing could be written.
    static void append(const std::string& path, const std::string& text, uint64_t maxSize);

private:
    // The newest whole lines of the open log, at most room bytes.
    static std::string readTail(int fd, uint64_t size, uint64_t room, const std::string& path);
    // Puts a new log holding text in place of the log at path, up to the
    // rename (the caller syncs the folder).
    static void replace(const std::string& path, const std::string& text);
    static void appendInPlace(const std::string& path, const std::string& text);
};
} // namespace ostrel::utils
