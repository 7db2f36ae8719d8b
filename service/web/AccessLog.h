#pragma once

#include <string>
#include <string_view>

// Every byte that could end, split or colour a log line (controls, space, DEL, '\', '"' and all
// non-ASCII) written as \xHH, so that no request can forge a line of the log.
std::string EscapeForLog(std::string_view text);

// One line on stderr per answer: method, path (the query holds the user's text and stays out) and
// status. A head that never made a request is logged as "- (request head) STATUS".
void LogAnswer(std::string_view method, std::string_view path, int status);
