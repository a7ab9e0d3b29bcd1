#pragma once
#include <cstddef>
#include <string>

#include "platform/store/local/workshop_page.h"

class LobbyService;

// The lobby service's own pages beside the Workshop, served by its page
// (WorkshopPage): the invite dialog a game opens for its lobby, and the terms.

// Users an invite page lists at most; the rest are counted.
constexpr size_t kInvitePageUsers = 100;

// The whole HTTP response to an invite route's ask, on the service's thread:
// the list of users to invite, or an invitation sent and back to the list.
std::string AnswerServicePage(LobbyService& service, const PageAsk& ask);

// The terms page's whole HTTP response.
std::string TermsPageAnswer();
