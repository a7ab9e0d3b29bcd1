#include "online/net_interface.h"

#include <gtest/gtest.h>

#include "platform/store/local_profile.h"
#include "tests/support/temp_dir.h"

namespace {

class NetInterfaceTest : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", home.path()};
    ScopedEnv profileName{"KELTO_STORE_PROFILE", "tester"};
    ScopedEnv headless{"KELTO_HEADLESS", "1"};  // a failed start writes its message to standard error
};

TEST_F(NetInterfaceTest, StartupTakesTheLocalUserFromTheStoreProfile) {
    StoreLocalProfile profile;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfile(profile, error));

    CNetInterface net;
    EXPECT_EQ(net.GetOnlineState(), 0);
    net.StartupNetwork(false);
    EXPECT_EQ(net.GetOnlineState(), 2);
    EXPECT_EQ(net.GetLocalUserId(), profile.userId);
    char name[8];
    net.GetLocalPersonaName(name, sizeof name);
    EXPECT_STREQ(name, "tester");
    char shortName[4];
    net.GetLocalPersonaName(shortName, sizeof shortName);
    EXPECT_STREQ(shortName, "tes");

    net.ShutdownNetwork(false);
    EXPECT_EQ(net.GetOnlineState(), 0);
}

TEST_F(NetInterfaceTest, AFailedStartLeavesTheStateAtZero) {
    ScopedEnv bad("KELTO_STORE_PROFILE", "../../etc");
    CNetInterface net;
    net.StartupNetwork(false);
    EXPECT_EQ(net.GetOnlineState(), 0);
    EXPECT_EQ(net.GetLocalUserId(), 0u);
}

TEST_F(NetInterfaceTest, JoinRequestsAreKept) {
    CNetInterface net;
    net.StartupNetwork(false);
    net.RequestJoinLobby(109775241234567890ull);
    EXPECT_EQ(net.GetRequestedLobby(), 109775241234567890ull);
    EXPECT_EQ(net.GetJoinRequestCount(), 1u);
}

}  // namespace
