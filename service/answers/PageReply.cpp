/*
 * Sends a whole HTML error answer for a status code and message. DefaultMessage supplies wording
 * for a status, OneHeader builds a one-entry header list, and SendPage renders ErrorPage, sets its
 * length and content type, then sends head, body and end in that order, stopping at the first step
 * that fails.
 */
#include "answers/PageReply.h"

#include "answers/Pages.h"

// Any status not listed, e.g. 418, gets the general sentence from the default case.
std::string_view DefaultMessage(int status) {
    switch (status) {
        case 400: return "The request could not be understood.";
        case 404: return "There is nothing at this address.";
        case 405: return "This service only answers GET.";
        case 408: return "The request did not arrive in time.";
        case 414: return "The request is too long; the text must be shorter.";
        case 431: return "The request has too many or too long header lines.";
        case 500: return "The speech could not be made; please try again.";
        case 503: return "The service is busy; please try again in a moment.";
        default: return "The request could not be served.";
    }
}

HeaderList OneHeader(std::string name, std::string value) {
    HeaderList list;
    list.emplace_back(std::move(name), std::move(value));
    return list;
}

boost::asio::awaitable<void> SendPage(Reply& reply, int status, std::string_view message, HeaderList headers) {
    const std::string page = ErrorPage(status, message);
    // The length is the page's byte count, so this answer goes out with a known length instead of
    // chunked.
    ReplyHead head{status, std::move(headers), page.size()};
    head.headers.emplace_back("Content-Type", kHtml);
    // Each step runs only if the one before returned true, and false means the client is gone or
    // the service is stopping, so nothing more is sent.
    if (co_await reply.Begin(std::move(head)) && co_await reply.Write(page)) co_await reply.End();
}
