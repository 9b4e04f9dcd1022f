#pragma once
// Text as the units hold it: UTF-16 `String`, and `AnsiString` in the ANSI code page (Windows-1252
// unless FABRISK_ACP names another). Conversions never throw: what a target cannot represent
// becomes '?' (ANSI) or U+FFFD (UTF-16).

#include "platform/kernel/WinTypes.h"

#include <string>
#include <string_view>

using String = std::u16string;

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

namespace platform::text {

// The ANSI code page in force: FABRISK_ACP when it holds a number, else 1252.
UINT ansiCodePage();

std::string toUtf8(std::u16string_view text);
String fromUtf8(std::string_view text);

// CP_ACP stands for ansiCodePage(); CP_UTF8 is UTF-8.
std::string toCodePage(std::u16string_view text, UINT codePage = CP_ACP);
String fromCodePage(std::string_view bytes, UINT codePage = CP_ACP);

// Upper case as Windows compares names (keys, values, sections) without regard to case.
String upperCase(std::u16string_view text);
bool equalsNoCase(std::u16string_view a, std::u16string_view b);

// A zero-terminated wide string, or an empty view for null.
std::u16string_view view(LPCWSTR text);

} // namespace platform::text

// Bytes of text in the ANSI code page, as the legacy parts of the units keep them.
class AnsiString {
public:
    AnsiString() = default;
    AnsiString(const char* bytes) : bytes_(bytes ? bytes : "") {}
    explicit AnsiString(std::string bytes) : bytes_(std::move(bytes)) {}
    explicit AnsiString(std::u16string_view text) : bytes_(platform::text::toCodePage(text)) {}

    const char* c_str() const { return bytes_.c_str(); }
    const std::string& bytes() const { return bytes_; }
    std::size_t Length() const { return bytes_.size(); }
    bool IsEmpty() const { return bytes_.empty(); }
    String toString() const { return platform::text::fromCodePage(bytes_); }

    AnsiString& operator+=(const AnsiString& other) {
        bytes_ += other.bytes_;
        return *this;
    }
    friend AnsiString operator+(AnsiString a, const AnsiString& b) { return a += b; }
    friend bool operator==(const AnsiString&, const AnsiString&) = default;

private:
    std::string bytes_;
};
