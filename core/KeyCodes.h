#pragma once

// Key values the key loop and the input lines react to, as the terminal
// reads give them: characters by their code, special keys by ncurses' key
// codes, no key at all (a read that timed out) as -1, and the end of a
// wait for a watched file as -2.
// A paste the terminal marks as one (bracketed paste) begins with the key
// PASTE_KEY; its text is read apart, never as keys.

namespace ostrel::utils::keys
{
inline constexpr char32_t NO_KEY = static_cast<char32_t>(-1);
// No key either: the key loop's wait ended because the file it watches may
// have changed (NCursesWrapper::WATCH_KEY).
inline constexpr char32_t WATCH_KEY = static_cast<char32_t>(-2);
inline constexpr char32_t CTRL_B = 2;
inline constexpr char32_t TAB = 9;
inline constexpr char32_t LINE_FEED = 10;
inline constexpr char32_t CTRL_W = 23;
inline constexpr char32_t ESCAPE = 27;
inline constexpr char32_t KEY_DOWN_CODE = 258;
inline constexpr char32_t KEY_UP_CODE = 259;
inline constexpr char32_t KEY_LEFT_CODE = 260;
inline constexpr char32_t KEY_RIGHT_CODE = 261;
inline constexpr char32_t KEY_ENTER_CODE = 343;
inline constexpr char32_t KEY_RESIZE_CODE = 410;
// Above every code the terminal library gives a key of the terminal.
inline constexpr char32_t PASTE_KEY = 0x7F00;
} // namespace ostrel::utils::keys
