/*
 * Builds the browser page from the built-in template, which has a text slot and a result slot. The
 * typed text is HTML-escaped into the first slot. Result markup, either a player with links or an
 * escaped message, goes into the second slot unchanged. The form answer can be sent as a start
 * piece and an end piece, and ParseHomeForm checks the posted body before any job starts.
 */
#include "answers/HomePage.h"

#include "answers/Pages.h"
#include "base/PercentDecode.h"
#include "base/Utf8.h"

namespace {

constexpr std::string_view kTextSlot = "{{text}}";
constexpr std::string_view kResultSlot = "{{result}}";

// The file split at its two slots: before the text, between text and result, after the result.
struct Parts {
    std::string_view head, middle, tail;
};

// Cuts the template on each call; the middle is the span from the end of the text slot to the
// start of the result slot.
Parts Split() {
    const std::string_view page = kHomePageHtml;
    const size_t text = page.find(kTextSlot);
    const size_t result = page.find(kResultSlot);
    return {page.substr(0, text), page.substr(text + kTextSlot.size(), result - text - kTextSlot.size()),
            page.substr(result + kResultSlot.size())};
}

bool IsBlank(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') continue;
        // U+3000 takes three bytes in UTF-8, so skipping two here plus the loop's ++i steps over
        // all three.
        if (text.substr(i).starts_with("\u3000")) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

std::string HomePage() { return HomePageWith("", ""); }

// Only the text is escaped; the resultHtml given to HomePageEnd goes in unchanged, so it must
// already be markup, as AudioResult and MessageResult make it.
std::string HomePageStart(std::string_view text) {
    const Parts parts = Split();
    std::string start(parts.head);
    start += EscapeHtml(text);
    start += parts.middle;
    return start;
}

std::string HomePageEnd(std::string_view resultHtml) {
    std::string end(resultHtml);
    end += Split().tail;
    return end;
}

std::string HomePageWith(std::string_view text, std::string_view resultHtml) {
    return HomePageStart(text) + HomePageEnd(resultHtml);
}

// Both links point under /audio/ and the id; the .lrc and .srt links appear only with
// withSubtitles.
std::string AudioResult(std::string_view id, bool withSubtitles) {
    const std::string base = "/audio/" + std::string(id);
    std::string html = "<audio controls preload=\"metadata\" src=\"";
    html += base;
    html += ".mp3\"></audio>\n<p><a href=\"";
    html += base;
    html += ".mp3\" download>下载 MP3</a>";
    if (withSubtitles) {
        html += " · <a href=\"";
        html += base;
        html += ".lrc\" download>歌词字幕 (LRC)</a> · <a href=\"";
        html += base;
        html += ".srt\" download>字幕 (SRT)</a>";
    }
    html += "</p>";
    return html;
}

std::string MessageResult(std::string_view message) {
    std::string html = "<p class=\"failure\">";
    html += EscapeHtml(message);
    html += "</p>";
    return html;
}

std::variant<std::string, HomeFormError> ParseHomeForm(std::string_view body, size_t maxChars) {
    std::optional<std::string> text;
    while (!body.empty()) {
        const size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        const size_t eq = pair.find('=');
        // Fields are matched by their raw name, and any other field or a pair with no '=' is
        // skipped: for "x=1&input=hi" the text is "hi".
        if (pair.substr(0, eq) != "input" || eq == std::string_view::npos) continue;
        // A second input field is refused rather than letting one of them win.
        if (text) return HomeFormError{"表单中的文字重复了。"};
        text = PercentDecode(pair.substr(eq + 1));
        if (!text) return HomeFormError{"表单的编码有误。"};
    }
    if (!text) return HomeFormError{"请输入要朗读的文字。"};
    // Checks run in order (UTF-8, then NUL, then blank, then length in code points), so only the
    // first fault is reported.
    const std::optional<size_t> chars = CountUtf8CodePoints(*text);
    if (!chars) return HomeFormError{"文字不是有效的 UTF-8 编码。"};
    if (text->find('\0') != std::string::npos) return HomeFormError{"文字中含有空字符 (NUL)。"};
    if (IsBlank(*text)) return HomeFormError{"请输入要朗读的文字。"};
    if (*chars > maxChars)
        return HomeFormError{"文字太长：共 " + std::to_string(*chars) + " 个字符，最多 " + std::to_string(maxChars) +
                             " 个。"};
    return std::move(*text);
}
