#pragma once

#include <exception>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <type_traits>

namespace ostrel::utils
{
// The text of an error as the user reads it. The standard library's
// file-system errors end with their category's own words, which say nothing
// to the user: the text is cut there.
std::string errorText(const std::exception& error);

namespace detail
{
// True when a constructor's argument list is a single object of a class of
// the family itself: such a call must reach the copy constructor.
template <typename Self, typename... Args>
concept IsCopyOf = sizeof...(Args) == 1 && (std::is_base_of_v<Self, std::remove_cvref_t<Args>> && ...);

// Writes a wide text as UTF-8 bytes.
void writeUtf8(std::ostream& stream, const std::u32string& text);
void writeUtf8(std::ostream& stream, const std::wstring& text);
} // namespace detail

// Base of every exception the editor raises. The message joins the
// constructor's arguments, each followed by one blank. The standard base
// is always built from an empty text: only what() carries the message.
template <typename Derived, typename StandardBase>
class OstrelBaseException : public StandardBase
{
public:
    template <typename... Args>
        requires(!detail::IsCopyOf<OstrelBaseException, Args...> && std::is_constructible_v<StandardBase, const char*>)
    explicit OstrelBaseException(Args&&... args) : StandardBase("")
    {
        populate_args(std::forward<Args>(args)...);
    }

    explicit OstrelBaseException(const std::error_code& code)
        requires std::is_base_of_v<std::filesystem::filesystem_error, StandardBase>
        : StandardBase("", code)
    {
    }

    OstrelBaseException(const OstrelBaseException& other) : StandardBase(makeEmptyBase(other)), message(other.message)
    {
        stream << other.stream.str();
    }

    ~OstrelBaseException() override { stream.str(""); }

    const char* what() const noexcept override
    {
        if (message.empty())
        {
            message = stream.str();
        }
        return message.c_str();
    }

protected:
    template <typename First, typename... Rest>
    void populate_args(First&& first, Rest&&... rest)
    {
        write(std::forward<First>(first));
        stream << " ";
        populate_args(std::forward<Rest>(rest)...);
    }

    void populate_args()
    {
        message = stream.str();
        stream.flush();
    }

private:
    template <typename T>
    void write(T&& value)
    {
        using Plain = std::decay_t<T>;
        if constexpr (std::is_same_v<Plain, std::u32string> || std::is_same_v<Plain, std::wstring>)
        {
            detail::writeUtf8(stream, value);
        }
        else if constexpr (std::is_same_v<Plain, const char32_t*> || std::is_same_v<Plain, char32_t*>)
        {
            detail::writeUtf8(stream, std::u32string(value));
        }
        else if constexpr (std::is_same_v<Plain, const wchar_t*> || std::is_same_v<Plain, wchar_t*>)
        {
            detail::writeUtf8(stream, std::wstring(value));
        }
        else
        {
            stream << value;
        }
    }

    static StandardBase makeEmptyBase(const OstrelBaseException& other)
    {
        if constexpr (std::is_base_of_v<std::filesystem::filesystem_error, StandardBase>)
        {
            return StandardBase("", other.code());
        }
        else
        {
            (void)other;
            return StandardBase("");
        }
    }

    std::stringstream stream;
    mutable std::string message;
};
} // namespace ostrel::utils
