#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

// The page at / for people with a browser: a text box, 开始生成 and the result. The form posts the
// text to /, whose answer is the same page with the text and its result filled in; its start goes
// out at once and its end once the audio is whole, as with the program's page.

std::string HomePage();  // empty, as GET / serves it

// The answer to the form, in two halves with filler between them (HTML comments).
std::string HomePageStart(std::string_view text);
std::string HomePageEnd(std::string_view resultHtml);
// A whole answer at once: for a refusal, say.
std::string HomePageWith(std::string_view text, std::string_view resultHtml);

// The result: a player, the download link, and the subtitle links where the service makes them.
std::string AudioResult(std::string_view id, bool withSubtitles);
std::string MessageResult(std::string_view message);

struct HomeFormError {
    std::string message;  // for the page, in Chinese
};
// The form's body (application/x-www-form-urlencoded, field "input").
std::variant<std::string, HomeFormError> ParseHomeForm(std::string_view body, size_t maxChars);

extern const char* const kHomePageHtml;  // the file home.html, built in
