// Joining a lobby (the host's level must be here in the same version, else
// its Workshop item is fetched first) and the per-frame watch over the online
// screens: the lost connection, the level-end page's way back into the
// lobby, the start countdown, invitations and the chat's length. A lobby's
// texts come from other players: the level id is parsed, never trusted.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/gui/menu.h"
#include "engine/gui/menu_event.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/collection_files.h"
#include "files/level_collection.h"
#include "files/level_file.h"
#include "files/session_info.h"
#include "files/value_texts.h"
#include "game/game.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/result_code.h"
#include "game/sound_manager.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "online/online_text.h"

namespace {

constexpr uint32_t kPageItemDownload = 10;
constexpr uint32_t kPageItemSubscribe = 11;
constexpr uint32_t kPageSubscribeFailed = 12;
constexpr int32_t kResultLevelCopy = 1;
constexpr int32_t kResultCannotJoin = 2;
constexpr int32_t kResultLevelMissing = 3;
constexpr int32_t kResultLevelVersion = 4;
constexpr int32_t kResultItemVersion = 5;
constexpr int32_t kResultLevelFile = 60;
// Frames that step 9 of the online watch counts down before it looks at the item; two seconds by
// the 60 frames per second the play-again countdown reckons with.
constexpr int32_t kWorkshopWaitFrames = 120;
constexpr int32_t kSoundCountdown = 37;
constexpr float kCountdownVolume = 0.875f;
constexpr int32_t kItemInstalled = 0;
constexpr int32_t kItemDownloading = 1;

// The range test comes first because two unset indices would also be equal: -1 and -1 must not
// make the local player the owner.
bool OwnsLobby(const LobbyInfo& lobby) {
    return lobby.ownerIndex >= 0 && lobby.ownerIndex < kLobbyMemberCount && lobby.ownerIndex == lobby.localIndex;
}

// The item of a Workshop identity ('1' and a decimal 64-bit id); 0 when it is none.
uint64_t IdentityItem(const std::string& identity) {
    // A lone '1' has no digits behind it, so anything under two characters is no Workshop identity
    // and yields 0.
    if (identity.size() < 2 || identity[0] != '1')
        return 0;
    return ParseWorkshopItemId(identity.data() + 1, identity.size() - 1);
}

// The checksum word of the sequence's container, as the host wrote it into the level id.
uint32_t ReadSequenceWord(const CLevelCollection& sequence, uint32_t& word) {
    // The return value tells whether the word could be read; JoinLobby compares the word with the
    // lobby's checksum only after a successful read.
    return sequence.builtIn ? ReadBuiltInCollectionWord(sequence.fileName, word)
                            : ReadCollectionFileWord(&sequence, word);
}

// Returns the first item of that name. A null panel ends the loop before its items are touched,
// and the result is then null as for an unknown name.
CMenuItem* NamedItem(CMenuPanel* panel, const char* name) {
    for (int32_t i = 0; panel && i < panel->items->GetCount(); ++i)
        if (std::strcmp(panel->items->Get<CMenuItem>(i)->desc.name, name) == 0)
            return panel->items->Get<CMenuItem>(i);
    return nullptr;
}

void Remember(CMenu& menu, uint32_t pageId, const char* name) {
    if (CMenuPage* page = menu.FindPage(pageId))
        std::snprintf(page->rememberedName, sizeof page->rememberedName, "%s", name);
}

}  // namespace

// Ends in one of four ways: a join task is started, a wait for an updated item begins, the
// subscribe or download page opens for an item not installed yet, or the player returns to the
// browser with a result code. In the second and third case the lobby is kept in joinedLobby, and
// UpdateOnlineScreens calls this again once the item is installed. workshopWait is -1 with no
// wait, positive while counting, and 0 when the item is looked at each frame.
void CMainMenu::JoinLobby(const LobbyInfo& chosen) {
    CNetInterface* net = g_NetInterface;
    // 1. The block may be one this clears (the kept one): work on a copy.
    if (!net || net->GetLobbyState() != kLobbyNone)
        return;
    const LobbyInfo lobby = chosen;
    const std::string levelId = LobbyText(lobby.levelId);
    if (levelId.empty()) {
        std::snprintf(messageText, sizeof messageText, "%s", OwnsLobby(lobby) ? "create" : "join");
        SetPendingResult(kResultCannotJoin);
        return;
    }
    // 2.
    RebuildSequenceList();
    std::string identity;
    std::string levelName;
    uint32_t checksum = 0;
    // Stays at success unless a branch below finds a reason against joining; the join task is
    // started for success alone.
    int32_t code = kResultSuccess;
    bool waitStarted = false;
    if (!ParseLevelIdString(levelId, &identity, &levelName, &checksum)) {
        code = kResultCannotJoin;
    } else {
        // 3. An empty identity matches nothing: it would match every sequence without one.
        CLevelCollection* found = nullptr;
        for (int32_t i = 0; !identity.empty() && !found && i < activeList->GetCount(); ++i)
            if (activeList->Get<CLevelCollection>(i)->identity == identity)
                found = activeList->Get<CLevelCollection>(i);
        // Reading the first character of an empty string is defined and gives the zero character,
        // so an empty identity is simply no Workshop one.
        const bool workshopIdentity = identity[0] == '1';
        const uint64_t item = IdentityItem(identity);
        uint32_t word = 0;
        // A container that cannot be read is reported at once and does not go through the update
        // wait below, even for a Workshop sequence.
        if (found && !ReadSequenceWord(*found, word)) {
            code = kResultSequenceUnreadable;
        } else if (found && word == checksum && found->GetLevelCount() > 0) {
            SelectSequence(found, 1);
            // The selection is checked afterwards because PollLobbyGame starts the first level of
            // selectedSequence, not of the sequence found here.
            if (selectedSequence != found || !CheckSelectedSequence()) {
                code = kResultLevelCopy;
            } else if (lobby.teamCustom != 0) {
                LevelHeader header{};
                char first[kRequestNameSize] = {};
                found->GetLevelName(0, first, sizeof first);
                if (!ReadCollectionLevelHeader(found, first, InModdingMode() ? 1 : 0, &header)) {
                    code = kResultLevelFile;
                } else {
                    // teamCustom counts from 1, and 0 was ruled out above. The number comes with
                    // the lobby, so it is clamped before it indexes: 1 gives layout 0, -3 also
                    // gives 0, and anything above kTeamLayoutCount gives the last one.
                    const int32_t index = std::clamp(lobby.teamCustom, 1, int32_t(kTeamLayoutCount)) - 1;
                    // The precision limits how much is read as well as written, so a layout text
                    // without a terminating zero is not followed past sizeof lobbyLayout - 1
                    // characters.
                    std::snprintf(lobbyLayout, sizeof lobbyLayout, "%.*s", int(sizeof lobbyLayout - 1),
                                  header.teamLayouts[index]);
                }
            }
        } else if (found) {
            // The sequence is here, but its checksum differs or it has no levels. With
            // workshopWait at -1 the item gets one chance to update; the second call comes with
            // workshopWait at 0, skips this and ends with a version result.
            if (workshopWait == -1 && workshopIdentity && item != 0) {
                joinedLobby = lobby;
                workshopWaitItem = item;
                // An item already being downloaded needs no second request.
                if (net->GetWorkshopItemState(item) != kItemDownloading)
                    net->RequestWorkshopSubscribe(item);
                rootMenu->ShowPage(kPageItemDownload);
                // The outdated copy may still be reported as installed right after the request.
                // Without the pause step 9 would retry on the next frame, find the same checksum
                // and fail.
                workshopWait = kWorkshopWaitFrames;
                waitStarted = true;
            } else {
                code = found->workshop ? kResultItemVersion : kResultLevelVersion;
            }
        } else if (item == 0 || net->GetWorkshopItemState(item) == kItemInstalled) {
            // Not a Workshop identity, a malformed one, or an installed item that holds no such sequence.
            code = kResultLevelMissing;
        } else {
            // A nonzero joinItem is what step 6 watches: it repeats the join with joinedLobby once
            // this item is installed and no subscription is pending.
            joinItem = item;
            joinedLobby = lobby;
            joinItemDownloading = net->GetWorkshopItemState(item) == kItemDownloading ? 1 : 0;
            rootMenu->ShowPage(joinItemDownloading ? kPageItemDownload : kPageItemSubscribe);
            // Leaves step 9 idle, so that this join is repeated by step 6 alone.
            workshopWait = -1;
            return;
        }
    }
    if (waitStarted)
        return;
    // 6.
    workshopWait = -1;
    // Step 9 reads the -1 set above as the end of the attempt, whether it went well or not, and
    // then drops the kept lobby.
    if (code == kResultSuccess) {
        // 4.
        lobbyTask = net->StartNetTask(kNetTaskJoinLobby, &lobby.lobbyId, sizeof lobby.lobbyId);
        // Any nonzero kind marks a running lobby task: step 5 then keeps its items disabled, and
        // step 8 holds back pending lobbies until the kind is 0 again.
        lobbyTaskKind = 3;
        RefreshLobbyBrowser();
        UpdateHostPage(0);
        SetItemDisabled(downloadBack, true);
        return;
    }
    // 5.
    LeaveLobby(1, 0);
    const NX_CPtrArray* listed = net->GetLobbyList();
    if (CMenuPage* browser = rootMenu->FindPage(kPageMultiplayer))
        std::snprintf(browser->desc.firstFocusName, sizeof browser->desc.firstFocusName, "%s",
                      listed && listed->GetCount() > 0 ? "MO Host" : "MO Refresh");
    waitingForOthers = 0;
    RefreshLobbyBrowser();
    rootMenu->ShowPage(kPageMultiplayer);
    // This code goes with a word in messageText, here and in the early return for an empty level
    // id, and the text is written before the result is set.
    if (code == kResultCannotJoin)
        std::snprintf(messageText, sizeof messageText, "%s", "join");
    SetPendingResult(code);
}

void CMainMenu::UpdateOnlineScreens(const CMenuPage* top) {
    CNetInterface* net = g_NetInterface;
    if (!net) {
        UpdateLobbyScreens(top);
        return;
    }
    // Without a top page, the page of the item being edited stands in, so that the steps below
    // still know which screen the player is on.
    if (!top)
        if (CMenuItem* editing = rootMenu->FindEditingItem())
            top = &editing->Page();
    uint32_t topId = top ? top->desc.id : 0;
    const int32_t online = net->GetOnlineState();
    // Read once, so all the steps of this frame work with the same connection state.
    const bool loggedOn = online == kOnlineLoggedOn;
    // 1.
    if (online == kOnlineStarted && InMultiplayerMode() && topId != kPageLevelEnd && topId != kPageStatistics) {
        // The connection is gone, and the results and statistics pages are exempt from being
        // closed; FollowLevelEnd points the way back to the main page instead. Clearing the task
        // handles and pending flags makes sure nothing waits for answers to requests of the lost
        // session.
        LeaveLobbyScreens();
        lobbyListTask = lobbyTask = hostItemTask = subscribeTask = 0;
        for (uint32_t* slots : {shortBoardPending, pageBoardPending})
            std::fill(slots, slots + kLeaderboardViews, 0u);
        lobbyTaskKind = 0;
        SetItemDisabled(downloadBack, false);
        Remember(*rootMenu, kPageMain, "MM Singleplayer");
        rootMenu->ShowPage(kPageMain);
        // Kept in step with the page just shown, since step 8 may store it as the page to return
        // to after an invitation.
        topId = kPageMain;
    }
    // 2.
    SetItemDisabled(multiplayerItem, !loggedOn);
    // 3.
    if (InMultiplayerMode() && levelEndShown)
        FollowLevelEnd(loggedOn);
    // 4.
    if (InModdingMode())
        SetItemDisabled(levelPublish, !(selectedSequence && selectedSequence->GetLevelCount() > 0 && loggedOn));
    // 5.
    const bool lobbyBusy = lobbyTaskKind != 0;
    SetItemDisabled(getMoreItem, lobbyBusy || !loggedOn);
    // Held back during a lobby task, because a join under way relies on the sequence that
    // JoinLobby selected.
    const bool unsubscribe = selectedSequence && selectedSequence->workshop && loggedOn && !lobbyBusy;
    SetItemDisabled(levelUnsubscribe, !unsubscribe);
    SetItemDisabled(NamedItem(hostActions, "Sequence Delete"), !unsubscribe);
    // 6.
    if (joinItem != 0 && subscribeTask == 0 && net->GetWorkshopItemState(joinItem) == kItemInstalled) {
        workshopWait = -1;
        // Copied and cleared before the call, not after: JoinLobby may store a new joinItem or
        // joinedLobby, which a later clearing would wipe out. The -1 above also lets it begin an
        // update wait if the checksum differs.
        const LobbyInfo kept = joinedLobby;
        joinItem = 0;
        joinedLobby = LobbyInfo{};
        JoinLobby(kept);
        if (CMenuPage* now = rootMenu->shown ? rootMenu->GetTopPage() : nullptr)
            if (now->desc.id == kPageItemDownload)
                now->Close();
    }
    // 7.
    if (loggedOn && InMultiplayerMode()) {
        if (net->GetLobbyState() == kLobbyNone) {
            // The lobby is gone; the player stays in multiplayer, on the browser.
            if (topId == kPageLobby && top && !top->transition) {
                // While the lobby page is in a transition nothing happens here; the test is
                // repeated on the next frame.
                LeaveLobbyScreens();
                EnterMultiplayer(1);
                rootMenu->ShowPage(kPageMultiplayer);
            }
        } else {
            FollowStartCountdown(topId);
        }
    }
    // 8. Anyone can name a lobby to the service, so for an invitation the
    // player is asked before his own lobby or page is left.
    if (const LobbyInfo* pending = net->GetPendingLobby(); pending && lobbyTaskKind == 0) {
        // A lobby that is no invitation is joined without a question. For an invitation,
        // invitationLobby holds the id already asked about, so the page is not opened again each
        // frame, while an invitation to another lobby does replace the question.
        if (!net->IsPendingInvitation())
            JoinPendingLobby();
        else if (pending->lobbyId != invitationLobby)
            AskAboutInvitation(*pending, topId);
    } else if (!pending && invitationLobby != 0) {
        // The pending lobby vanished while the question stood, so the question is taken back as if
        // answered with no.
        AnswerInvitation(0);
    }
    // 9. Once the wait is over the item is looked at each frame; a checksum
    // that still differs then fails, since the join waits only once.
    if (workshopWait > 0) {
        --workshopWait;
    } else if (workshopWait == 0 && net->GetWorkshopItemState(workshopWaitItem) == kItemInstalled) {
        const LobbyInfo kept = joinedLobby;
        JoinLobby(kept);
        // If JoinLobby returned early because a lobby state was still set, workshopWait is still
        // 0; the kept lobby then stays for another try on the next frame.
        if (workshopWait == -1) {
            joinedLobby = LobbyInfo{};
            workshopWaitItem = 0;
        }
    }
    // 10. Typing stops at the edge of the chat's one line.
    if (chatItem && chatItem->Editing() && std::strncmp(chatInput, chatShown, sizeof chatInput) != 0) {
        // chatShown holds the text last measured, so measuring happens only after a change. The
        // copy takes the whole buffer, terminator included.
        std::memcpy(chatShown, chatInput, sizeof chatShown);
        // The five wide letters keep a reserve, so the line is closed before the next character
        // could wrap.
        const std::string probe = std::string("Lobby: ") + chatInput + "WWWWW";
        const float size = chatItem->desc.style.textSize > 0.0f ? chatItem->desc.style.textSize : 17.5f;
        // When the probe needs a second line, the input size shrinks to the present text plus its
        // terminator: 40 characters give 41, and no further one fits. Deleting changes the text,
        // so it is measured again and the full size can return.
        chatItem->desc.inputSize = chatItem->MeasureTextLines(probe.c_str(), size) <= 1
                                       ? uint32_t(sizeof chatInput)
                                       : uint32_t(strnlen(chatInput, sizeof chatInput - 1) + 1);
    }
    // 11.
    if (lobbyAutoRefresh && ((loggedOn && net->GetLobbyState() == kLobbyJoined) || !InMultiplayerMode())) {
        // Refreshing the list serves the browser, so it stops once the player is in a lobby or has
        // left multiplayer.
        lobbyAutoRefresh = 0;
        lobbyRefreshCountdown = -1;
    }
    // 12, with the chat key.
    UpdateLobbyScreens(top);
}

// Runs each frame while the multiplayer results are shown; the caller has checked g_NetInterface.
// It keeps the way back fitting the connection, then runs the play-again countdown until the
// player drops out of the lobby or all members have returned to it.
void CMainMenu::FollowLevelEnd(bool loggedOn) {
    CNetInterface& net = *g_NetInterface;
    // The service's word of a removal can come after the page said "Connection lost!".
    const CPlayerRecord* record = g_PlayerList ? g_PlayerList->localRecord : nullptr;
    if (!levelEndSaysRemoved && net.WasRemovedFromLobby() && record &&
        record->playWords[kPlayWordOutcome] == kOutcomeConnectionLost)
        BuildLevelEndPage(0);
    // Set anew each frame because the connection can be lost or regained while the page stands:
    // logged on, the first button leads to the multiplayer page, otherwise to the main page.
    if (CMenuItem* back = levelEndButtons && levelEndButtons->items->GetCount() > 0
                              ? levelEndButtons->items->Get<CMenuItem>(0)
                              : nullptr) {
        back->desc.kind = kItemPageLink;
        back->desc.targetPage = loggedOn ? kPageMultiplayer : kPageMain;
        back->desc.event.actionCode = loggedOn ? 27 : 47;
        back->desc.event.words[kEventSecondWord] = loggedOn ? 1 : 0;
        Remember(*rootMenu, kPageMain, loggedOn ? "MM Multiplayer" : "MM Singleplayer");
    }
    if (playAgainCountdown <= 0 && !waitingForOthers)
        return;
    // A member is back from the game once his "ready" is cleared (the play-again press).
    const LobbyInfo& lobby = *net.GetLobbyInfo();
    // The count comes with the lobby and bounds an array index, so it is clamped to the size of
    // the member list.
    const int32_t members = std::clamp(lobby.memberCount, 0, kLobbyMemberCount);
    int32_t back = 0;
    for (int32_t i = 0; i < members; ++i)
        back += lobby.members[i].userId != 0 && lobby.members[i].ready == 0 ? 1 : 0;
    // The page is rebuilt only when the whole second changes. From 900 the value is 15; the first
    // step to 899 gives 14, and the next change comes at 839 with 13.
    const int32_t secondsBefore = playAgainCountdown / 60;
    // The countdown stands at its full length until the first member is back. Once it has begun,
    // it runs on whatever the number of members back.
    if (playAgainCountdown > 0 && !(back == 0 && playAgainCountdown == kPlayAgainFrames))
        --playAgainCountdown;
    const bool secondChanged = playAgainCountdown / 60 != secondsBefore;
    if (!waitingForOthers) {
        // Zero is seen here only in the frame that counted down to it, since the test further up
        // returns on later frames; the lobby is therefore left once.
        if (playAgainCountdown == 0) {
            LeaveLobby(1, 1);
            BuildLevelEndPage(0);
        } else if (secondChanged) {
            BuildLevelEndPage(0);
        }
        return;
    }
    // A waiting player is not put out when the countdown reaches 0; he stays until each counted
    // member slot holds a user whose "ready" is cleared.
    if (net.GetLobbyState() == kLobbyJoined && back == members) {
        net.ReopenLobby();
        DeleteResultGraphics();
        BuildLobbyPage(1);
        ShowAboutPage(selectedSequence, kPageLobby, 1);
        rootMenu->ShowPage(kPageLobby);
        playAgainCountdown = 0;
        waitingForOthers = 0;
        // Ends the calls to this method, since the caller tests levelEndShown first.
        levelEndShown = 0;
    } else if (secondChanged) {
        BuildLevelEndPage(0);
    }
}

void CMainMenu::FollowStartCountdown(uint32_t topId) {
    CNetInterface& net = *g_NetInterface;
    const int32_t countdown = net.GetStartCountdown();
    // The play state reads the lobby it starts from the session info.
    if (countdown >= 0 && !countdownStarted) {
        // Done once per countdown: countdownStarted blocks repeats until a negative value, meaning
        // no countdown, sets it back.
        StoreSessionInfo();
        countdownStarted = 1;
    } else if (countdown < 0) {
        countdownStarted = 0;
    }
    if (countdown == countdownHeard)
        return;
    // Stored before the negative values return, so a broken-off countdown is noticed: after 5,
    // then -1, a new 5 counts as a change and sounds again.
    countdownHeard = countdown;
    if (topId == kPageAbout) {
        rootMenu->ShowPage(kPageLobby);
        // Lets the sound below play in this same call, although the player was on the about page a
        // moment ago.
        topId = kPageLobby;
    }
    if (countdown < 0)
        return;
    if (topId == kPageLobby && g_SoundManager)
        g_SoundManager->PlaySound(kSoundCountdown, kCountdownVolume, nullptr, 0);
    // With each new number the cursor goes to the chat line, unless the mouse drives the menu.
    if (chatItem && !(g_GuiManager && g_GuiManager->mouseDrivesMainMenu))
        rootMenu->MoveCursorToItem(chatItem);
}

// Returns 1 when a running lobby game was dealt with, by starting the level or by leaving the
// lobby with an error, and 0 otherwise. It also collects the result of the subscription that
// action 54 began.
uint32_t CMainMenu::PollLobbyGame() {
    CNetInterface* net = g_NetInterface;
    if (!net)
        return 0;
    // 3. The game starts on every machine with the first level of the lobby's sequence.
    if (net->GetOnlineState() == kOnlineLoggedOn && net->GetLobbyState() == kLobbyGameRunning) {
        char first[kRequestNameSize] = {};
        if (!selectedSequence || !selectedSequence->GetLevelName(0, first, sizeof first)) {
            LeaveLobby(1, 1);
            rootMenu->ShowPage(kPageMultiplayer);
            SetPendingResult(kResultLevelMissing);
            return 1;
        }
        RequestLevelStart(selectedSequence, first, 0, 0);
        return 1;
    }
    if (net->GetOnlineState() != onlineState && InMultiplayerMode() && levelEndShown)
        BuildLevelEndPage(0);
    // 7.
    if (subscribeTask != 0) {
        const uint32_t state = net->GetNetTaskState(subscribeTask);
        if (state != kNetTaskPending) {
            // Clearing the handle releases step 6, which then joins as soon as the item is
            // installed. After a failure joinItem stays set, so action 54 can try the subscription
            // again.
            subscribeTask = 0;
            if (state != kNetTaskDone) {
                joinItemDownloading = 0;
                RefreshLobbyBrowser();
                rootMenu->ShowPage(kPageSubscribeFailed);
            }
        }
    }
    return 0;
}

void CMainMenu::JoinPendingLobby() {
    CNetInterface& net = *g_NetInterface;
    // Callers make sure that a pending lobby exists. The copy keeps it usable through the calls
    // below, whatever they do to the service's own block.
    const LobbyInfo lobby = *net.GetPendingLobby();
    if (OnStartScreen())
        rootMenu->CloseAll(false);
    // Leaving comes first because JoinLobby returns at once while any lobby state is set.
    if (net.GetLobbyState() != kLobbyNone)
        LeaveLobby(1, 0);
    EnterMultiplayer(0);
    JoinLobby(lobby);
    // Cleared whether the join went ahead or not; otherwise step 8 would begin the same join
    // again.
    net.ClearPendingLobby();
}

void CMainMenu::AskAboutInvitation(const LobbyInfo& lobby, uint32_t topId) {
    // The names are other players' texts: cut short and kept printable.
    char lobbyName[40] = {}, levelName[40] = {};
    std::snprintf(lobbyName, sizeof lobbyName, "%.39s", lobby.lobbyName);
    std::snprintf(levelName, sizeof levelName, "%.39s", lobby.levelName);
    ToAsciiName(lobbyName, sizeof lobbyName);
    ToAsciiName(levelName, sizeof levelName);
    char question[kItemTextLength] = {};
    std::snprintf(question, sizeof question, "Invited to the lobby \"%s\" (%s).\nJoin Lobby?", lobbyName, levelName);
    SetItemText(invitationText, question, 1);
    // The page to return to is taken for the first question only. A second invitation arriving
    // over it would otherwise store the invitation page itself.
    if (invitationLobby == 0)
        invitationFrom = topId == kPageInvitation ? 0 : topId;
    invitationLobby = lobby.lobbyId;
    rootMenu->ShowPage(kPageInvitation);
}

// Serves both buttons of the question and step 8, which calls it with 0 when the invitation has
// gone.
void CMainMenu::AnswerInvitation(uint32_t join) {
    CNetInterface* net = g_NetInterface;
    const LobbyInfo* pending = net ? net->GetPendingLobby() : nullptr;
    invitationLobby = 0;
    if (join && pending && lobbyTaskKind == 0) {
        rootMenu->ShowPage(kPageMultiplayer);
        JoinPendingLobby();
        return;
    }
    // After a "yes" that came during a lobby task the pending lobby is kept; as invitationLobby is
    // 0 by now, step 8 asks again once the task is over.
    if (net && !join)
        net->ClearPendingLobby();
    // 0 means that the question came up over no page, so closing the menu restores what was there.
    if (invitationFrom != 0)
        rootMenu->ShowPage(invitationFrom);
    else
        rootMenu->CloseAll(false);
}

// Returns 1 for an event handled here, even if its conditions were not met and nothing was done,
// and 0 for one left to the caller.
uint32_t CMainMenu::HandleJoinEvent(const MenuEvent& event) {
    CNetInterface* net = g_NetInterface;
    switch (event.actionCode) {
    case 29: {
        const NX_CPtrArray* list = net ? net->GetLobbyList() : nullptr;
        joinedLobby = LobbyInfo{};
        lobbyRefreshCountdown = -1;
        refreshRequested = 0;
        // The parameter is a row of the lobby list; a row past the end of the present list is
        // ignored.
        if (list && event.parameter < uint32_t(list->GetCount()))
            JoinLobby(*list->Get<LobbyInfo>(int32_t(event.parameter)));
        return 1;
    }
    case 31:
        if (net && net->GetOnlineState() == kOnlineLoggedOn && net->GetLobbyState() == kLobbyJoined) {
            // The cleared "ready" is what the members' FollowLevelEnd counts as being back.
            net->ClearReady();
            waitingForOthers = 1;
        }
        BuildLevelEndPage(0);
        return 1;
    case 34:
        if (net && net->GetLobbyState() != kLobbyNone)
            net->ShowInviteDialog(net->GetLobbyInfo()->lobbyId);
        return 1;
    case 53:
    case 55:
    case 56: {
        // Gives up whatever join is waiting: with joinItem at 0 and workshopWait at -1, neither
        // step 6 nor step 9 acts when the item arrives later.
        joinItem = 0;
        joinItemDownloading = 0;
        subscribeTask = 0;
        workshopWait = -1;
        workshopWaitItem = 0;
        joinedLobby = LobbyInfo{};
        if (event.words[kEventSecondWord])
            LeaveLobby(1, 1);
        const NX_CPtrArray* list = net ? net->GetLobbyList() : nullptr;
        EnterMultiplayer(!list || list->GetCount() == 0 ? 1 : 0);
        return 1;
    }
    case kActionInvitationNo:
    case kActionInvitationYes: AnswerInvitation(event.actionCode == kActionInvitationYes ? 1 : 0); return 1;
    case 54:
        // The nonzero handle holds step 6 back until PollLobbyGame has seen the task end.
        if (net && joinItem != 0)
            subscribeTask = net->StartNetTask(kNetTaskSubscribeItem, &joinItem, sizeof joinItem);
        return 1;
    case 90:
        // The other rows' items belong to the Workshop screens.
        if (event.parameter == 3 && net && InMultiplayerMode() && joinItem != 0)
            net->ShowStorePage(WorkshopItemAddress(joinItem));
        return event.parameter == 3 ? 1 : 0;
    default: return 0;
    }
}
