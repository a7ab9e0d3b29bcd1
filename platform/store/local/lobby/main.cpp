// kelto_lobby: the lobby service of the game processes on this machine, and
// the command that sends an invitation through it.
//
//   kelto_lobby [--port P | --listen ADDRESS:PORT] [--port-file FILE] [--idle-seconds S]
//   kelto_lobby [--port P] --invite USER --lobby LOBBY --from ID --key FILE
//   kelto_lobby [--port P] --list      the lobbies and their members' names
//
// The port is --port, else KELTO_LOBBY_PORT, else the default; the idle time
// is --idle-seconds, else KELTO_LOBBY_IDLE_SECONDS, else a minute. The
// service serves on the loopback unless --listen names an address; the users'
// keys are kept in the store folder, so a restarted service still knows them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/user_files.h"
#include "platform/os/files.h"
#include "platform/store/local/lobby_service.h"

namespace {

bool ParseNumber(const char* text, uint64_t maximum, uint64_t& value) {
    if (!text || !*text || std::strlen(text) > 20)
        return false;
    value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        const uint64_t digit = uint64_t(*c - '0');
        if (value > (maximum - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

int Usage(const char* why) {
    std::fprintf(stderr,
                 "kelto_lobby: %s\n"
                 "usage: kelto_lobby [--port P | --listen ADDRESS:PORT] [--port-file FILE] [--idle-seconds S]\n"
                 "       kelto_lobby [--port P] --invite USER --lobby LOBBY --from ID --key FILE\n"
                 "       kelto_lobby [--port P] --list\n",
                 why);
    return kLobbyExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    LobbyServiceOptions options;
    std::string error;
    bool portGiven = false;
    bool idleGiven = false;
    std::string invite;
    uint64_t from = 0;
    std::string keyPath;
    uint64_t lobby = 0;
    bool list = false;
    bool listenGiven = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        uint64_t number = 0;
        if (option == "--list") {
            list = true;
            i--;  // takes no value
        } else if (option == "--port") {
            if (!ParseNumber(value, 65535, number))
                return Usage("--port takes a port from 0 to 65535");
            options.port = uint16_t(number);
            portGiven = true;
        } else if (option == "--listen") {
            std::string host;
            uint16_t port = 0;
            if (!value || !ParseLobbyAddress(value, true, host, port, error))
                return Usage(("--listen takes ADDRESS:PORT: " + error).c_str());
            uint32_t address = 0;
            if (!ResolveLobbyHost(host, address))
                return Usage(("--listen: " + host + " is not an IPv4 address of this machine's").c_str());
            options.address = host;
            options.port = port;
            listenGiven = true;
        } else if (option == "--port-file") {
            if (!value || !*value)
                return Usage("--port-file takes a file name");
            options.portFile = value;
        } else if (option == "--idle-seconds") {
            if (!ParseNumber(value, 86400, number) || number == 0)
                return Usage("--idle-seconds takes a number from 1 to 86400");
            options.idleSeconds = int32_t(number);
            idleGiven = true;
        } else if (option == "--invite") {
            if (!value || !*value)
                return Usage("--invite takes a user id or name");
            invite = value;
        } else if (option == "--from") {
            if (!ParseNumber(value, UINT64_MAX, number) || number == 0)
                return Usage("--from takes the inviting member's user id");
            from = number;
        } else if (option == "--key") {
            if (!value || !*value)
                return Usage("--key takes the inviting member's secret key file");
            keyPath = value;
        } else if (option == "--lobby") {
            if (!ParseNumber(value, UINT64_MAX, number) || number == 0)
                return Usage("--lobby takes a lobby id");
            lobby = number;
        } else {
            return Usage(("unknown option " + option).c_str());
        }
    }
    if (portGiven && listenGiven)
        return Usage("--port and --listen do not go together");
    if (listenGiven && (list || !invite.empty() || lobby != 0 || from != 0 || !keyPath.empty()))
        return Usage("--listen is for the service, not for a command");
    portGiven = portGiven || listenGiven;
    if (!portGiven && !LobbyPortFromEnvironment(options.port, error))
        return Usage(error.c_str());
    // A service started by a game has no options but the port: tests shorten its idle time here.
    uint64_t idle = 0;
    const char* idleText = std::getenv("KELTO_LOBBY_IDLE_SECONDS");
    if (!idleGiven && idleText && *idleText) {
        if (!ParseNumber(idleText, 86400, idle) || idle == 0)
            return Usage("KELTO_LOBBY_IDLE_SECONDS is not a number from 1 to 86400");
        options.idleSeconds = int32_t(idle);
    }
    if (list) {
        if (!invite.empty() || lobby != 0 || from != 0 || !keyPath.empty() || !options.portFile.empty() || idleGiven)
            return Usage("--list goes with --port alone");
        if (options.port == 0)
            return Usage("a list needs the service's port");
        return ListLobbyUsers(options.port);
    }
    if (!invite.empty() || lobby != 0 || from != 0 || !keyPath.empty()) {
        if (invite.empty() || lobby == 0)
            return Usage("--invite and --lobby go together");
        if ((from == 0) != keyPath.empty())
            return Usage("--from and --key go together");
        if (options.port == 0)
            return Usage("an invitation needs the service's port");
        return SendLobbyInvite(options.port, invite, lobby, from, keyPath);
    }
    options.logPath = LobbyLogPath();
    options.registryPath = LobbyRegistryPath();
    options.keepAside = KeepFileAside;
    if (!options.logPath.empty())
        options.workshopFolder = options.logPath.substr(0, options.logPath.rfind('/')) + "/workshop";
    // The store folder may not exist yet on a fresh machine.
    if (!options.logPath.empty())
        OsCreateDirectories(options.logPath.substr(0, options.logPath.rfind('/')));
    return RunLobbyService(options);
}
