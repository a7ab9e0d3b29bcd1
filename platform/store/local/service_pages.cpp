/*
 * Builds the complete HTTP responses of the invite dialog and the terms page. A plain request
 * lists the users who can be invited, each with a form that posts back to the same address; a post
 * sends the invitation and redirects to the list, carrying the outcome in the query for Status to
 * word. User names and messages go through PageEscape before they enter the HTML.
 */
#include "platform/store/local/service_pages.h"

#include <vector>

#include "platform/store/local/lobby_service.h"
#include "platform/store/store.h"

namespace {

// Ready HTML that TermsPageAnswer inserts unescaped, so a literal ampersand or angle bracket in it
// must be written as an entity.
constexpr const char* kTermsText =
    "<h1>Terms of Kelto Pardovel</h1>"
    "<p>Kelto Pardovel is offered as it is, without any warranty. Play it, build levels with it and share them "
    "as you like.</p>"
    "<p>What you publish to the Workshop of this machine can be seen, downloaded and played by the other users "
    "of this machine, as its visibility allows. Publish only what you made yourself or may share, and nothing "
    "that hurts, threatens or deceives others.</p>"
    "<p>Your name, your scores on the leaderboards and the items you publish are kept in the store folder of "
    "this machine.</p>"
    "<p>A user who breaks these terms may have his items removed by whoever looks after this machine.</p>";

// Leaves the body open for the caller to close. The title is not escaped, so pass fixed text only.
std::string PageStart(const char* title) {
    return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + title +
           "</title></head><body>";
}

std::string Refusal(const char* status, const std::string& text) {
    return PageResponse(status, "text/html; charset=utf-8",
                        PageStart("Invite") + "<h1>Invite</h1><p id=\"status\">" + PageEscape(text) + "</p></body></html>");
}

// Words the codes with which InviteCandidates refuses the list; whatever is not named here reads
// as not being in the lobby.
std::string RefusalFor(int32_t code) {
    if (code == kStoreNotFound)
        return Refusal("403 Forbidden", "This page belongs to a game that is no longer logged on. Open the invite "
                                        "dialog again from the game.");
    if (code == kLobbyCodeTooFast)
        return Refusal("429 Too Many Requests", "Too many requests: wait a moment and reload the page.");
    return Refusal("403 Forbidden", "You are not in that lobby.");
}

// Empty unless the query carries both a user and a code, as it does after a post's redirect. A
// user whose name is unknown, say 7, is shown as "User 7".
std::string Status(LobbyService& service, const PageAsk& ask) {
    if (ask.invited == 0 || ask.code == 0)
        return std::string();
    std::string name;
    if (!service.KnownName(ask.invited, name))
        name = "User " + std::to_string(ask.invited);
    std::string text;
    if (ask.code == kStoreOk)
        text = "Invitation sent to " + name + ".";
    else if (ask.code == kStoreNotFound)
        text = name + " was not invited: not logged on.";
    else
        text = name + " was not invited: " + LobbyCodeText(ask.code) + ".";
    return "<p id=\"status\">" + PageEscape(text) + "</p>";
}

}  // namespace

std::string AnswerServicePage(LobbyService& service, const PageAsk& ask) {
    const std::string here = "/invite?token=" + ask.token + "&lobby=" + std::to_string(ask.lobby);
    if (ask.post) {
        // A failed invitation redirects as well: its code travels in the address, and the list
        // page explains it.
        const int32_t code = service.InviteFromPage(ask.user, ask.session, ask.lobby, ask.invitee);
        // Back to the list, which says how it went; a reload there sends nothing again.
        return PageResponse("303 See Other", "text/plain", "",
                            "Location: " + here + "&invited=" + std::to_string(ask.invitee) +
                                "&code=" + std::to_string(code) + "\r\n");
    }
    // At most kInvitePageUsers come back in shown, while total counts them all: with 130 users,
    // 100 are listed and the page ends with "And 30 more users".
    std::vector<LobbyService::PageUser> shown;
    size_t total = 0;
    const int32_t code = service.InviteCandidates(ask.user, ask.session, ask.lobby, kInvitePageUsers, shown, total);
    if (code != kStoreOk)
        return RefusalFor(code);
    std::string body = PageStart("Invite") + "<h1>Invite to your lobby</h1>" + Status(service, ask);
    if (shown.empty())
        body += "<p id=\"empty\">No one else is logged on.</p>";
    body += "<ul>";
    for (const LobbyService::PageUser& user : shown) {
        const std::string id = std::to_string(user.id);
        // The form's address is attribute text: its ampersands are escaped.
        body += "<li id=\"user" + id + "\"><span class=\"name\">" + PageEscape(user.name) +
                "</span> <form method=\"post\" action=\"" + PageEscape(here + "&user=" + id) +
                "\" style=\"display:inline\"><button type=\"submit\">Invite</button></form></li>";
    }
    body += "</ul>";
    if (total > shown.size())
        body += "<p id=\"more\">And " + std::to_string(total - shown.size()) + " more users logged on.</p>";
    body += "</body></html>";
    return PageResponse("200 OK", "text/html; charset=utf-8", body);
}

std::string TermsPageAnswer() {
    return PageResponse("200 OK", "text/html; charset=utf-8",
                        PageStart("Terms") + kTermsText + "</body></html>");
}
