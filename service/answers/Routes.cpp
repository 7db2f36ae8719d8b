/*
 * Keeps routes in the order they were added and picks the one for a method and path. Find tries
 * each pattern with Match. The first route that matches and lists the method wins, and routes that
 * match only the path turn the result into 405 with their methods gathered for Allow.
 */
#include "answers/Routes.h"

#include <algorithm>

namespace {

// What the '*' stood for, or false when the path does not match.
bool Match(std::string_view pattern, std::string_view path, std::string& wildcard) {
    const size_t star = pattern.find('*');
    if (star == std::string_view::npos) return pattern == path;
    const std::string_view before = pattern.substr(0, star);
    const std::string_view after = pattern.substr(star + 1);
    // This refuses a path too short for both ends without overlapping them. For example, pattern
    // "/a*a" and path "/a" need 3 bytes but have 2.
    if (path.size() < before.size() + after.size() || !path.starts_with(before) || !path.ends_with(after)) {
        return false;
    }
    const std::string_view run = path.substr(before.size(), path.size() - before.size() - after.size());
    // E.g. "/audio/x/y.mp3" gives "x/y" and "/audio/.mp3" gives "", and both are refused.
    if (run.empty() || run.find('/') != std::string_view::npos) return false;
    wildcard = run;
    return true;
}

}  // namespace

void Routes::Add(std::vector<std::string> methods, std::string pattern, Handler handler) {
    routes_.push_back({std::move(methods), std::move(pattern), std::move(handler)});
}

Routes::Found Routes::Find(std::string_view method, std::string_view path) const {
    Found found;
    for (const Route& route : routes_) {
        std::string wildcard;
        if (!Match(route.pattern, path, wildcard)) continue;
        if (std::find(route.methods.begin(), route.methods.end(), method) != route.methods.end()) {
            found.handler = &route.handler;
            found.wildcard = std::move(wildcard);
            return found;
        }
        // The 405 stays even if no later route matches the path. A later route that matches both
        // path and method still wins.
        found.status = 405;
        for (const std::string& known : route.methods) {
            // Skips a method already in the list, so "GET, HEAD" does not repeat when several
            // routes share the path.
            if (found.allow.find(known) != std::string::npos) continue;
            if (!found.allow.empty()) found.allow += ", ";
            found.allow += known;
        }
    }
    return found;
}
