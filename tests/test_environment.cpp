// Every test process, however it is started (ctest, by hand, a filter), keeps
// away from a lobby service that happens to listen on the default port and
// never starts one of its own; the programs it runs inherit that. Tests that
// want a service name its port themselves. Values already set are kept.
#include <cstdlib>

namespace {

struct NoStrayLobbyService {
    NoStrayLobbyService() {
        setenv("KELTO_LOBBY_START", "0", 0);
        // Port 1 is never a lobby service: a log-on there is refused at once.
        setenv("KELTO_LOBBY_PORT", "1", 0);
    }
};

const NoStrayLobbyService noStrayLobbyService;

}  // namespace
