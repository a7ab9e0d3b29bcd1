#include "platform/store/local/lobby_protocol.h"

#include <algorithm>
#include <cstring>

#include "platform/store/store.h"

namespace {

// Reads fields front to back; a read past the end spoils the cursor.
class Cursor {
public:
    Cursor(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}
    uint64_t Read(size_t width) {
        if (size - at < width) {
            short_ = true;
            at = size;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= uint64_t(bytes[at + i]) << (8 * i);
        at += width;
        return value;
    }
    uint8_t U8() { return uint8_t(Read(1)); }
    uint16_t U16() { return uint16_t(Read(2)); }
    uint32_t U32() { return uint32_t(Read(4)); }
    uint64_t U64() { return Read(8); }
    // False when the name breaks the rules (its bytes are still passed over).
    bool Name(std::string& name) {
        const size_t length = U8();
        if (short_ || size - at < length) {
            short_ = true;
            at = size;
            return true;
        }
        name.assign(reinterpret_cast<const char*>(bytes + at), length);
        at += length;
        if (length > kLobbyMaxName)
            return false;
        for (char c : name)
            if (c < 32 || c > 126)
                return false;
        return true;
    }
    bool Exact() const { return !short_ && at == size; }

private:
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;
    bool short_ = false;
};

void Put(std::vector<uint8_t>& out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutName(std::vector<uint8_t>& out, const std::string& name) {
    const size_t length = std::min(name.size(), kLobbyMaxName);
    out.push_back(uint8_t(length));
    out.insert(out.end(), name.begin(), name.begin() + ptrdiff_t(length));
}

}  // namespace

const char* LobbyFaultText(LobbyFault fault) {
    switch (fault) {
    case LobbyFault::Ok: return "no fault";
    case LobbyFault::TooShort: return "a message too short for its kind";
    case LobbyFault::TooLong: return "a message longer than the limit";
    case LobbyFault::UnknownKind: return "a message of an unknown kind";
    case LobbyFault::BadSize: return "a message whose fields do not fill it";
    case LobbyFault::BadMagic: return "a greeting of another program";
    case LobbyFault::BadName: return "a name over 31 characters or not printable";
    case LobbyFault::NoUser: return "an id of 0";
    case LobbyFault::BadPort: return "a UDP port of 0";
    case LobbyFault::BadValue: return "a value outside its range";
    }
    return "an unknown fault";
}

LobbyFault ParseLobbyMessage(const uint8_t* body, size_t size, LobbyMessage& message) {
    if (!body || size < kLobbyKindSize)
        return LobbyFault::TooShort;
    if (size > kLobbyMaxMessage)
        return LobbyFault::TooLong;
    message = LobbyMessage();
    Cursor in(body, size);
    const uint16_t kind = in.U16();
    message.kind = LobbyKind(kind);
    bool nameOk = true;
    bool needsUser = false;
    switch (message.kind) {
    case LobbyKind::Hello:
        if (in.U32() != kLobbyMagic)
            return LobbyFault::BadMagic;
        message.version = in.U16();
        if (message.version != kLobbyProtocolVersion)
            return size >= 8 ? LobbyFault::Ok : LobbyFault::BadSize;  // the rest is that version's
        message.user = in.U64();
        message.session = in.U64();
        message.port = in.U16();
        nameOk = in.Name(message.name);
        if (in.Exact() && nameOk && (message.user == 0 || message.session == 0))
            return LobbyFault::NoUser;
        if (in.Exact() && nameOk && message.port == 0)
            return LobbyFault::BadPort;
        break;
    case LobbyKind::UserQuery:
        message.user = in.U64();
        needsUser = true;
        break;
    case LobbyKind::Invite:
        message.user = in.U64();
        nameOk = in.Name(message.name);
        message.lobby = in.U64();
        if (in.Exact() && nameOk && (message.lobby == 0 || (message.user == 0 && message.name.empty())))
            return LobbyFault::NoUser;
        break;
    case LobbyKind::LobbyDataQuery:
        message.lobby = in.U64();
        if (in.Exact() && message.lobby == 0)
            return LobbyFault::NoUser;
        break;
    case LobbyKind::Welcome:
        message.version = in.U16();
        message.user = in.U64();
        needsUser = true;
        break;
    case LobbyKind::Refused:
        message.reason = in.U8();
        message.version = in.U16();
        if (in.Exact() && message.reason != uint8_t(LobbyRefusal::Version) &&
            message.reason != uint8_t(LobbyRefusal::AlreadyConnected))
            return LobbyFault::BadValue;
        break;
    case LobbyKind::UserInfo:
        message.user = in.U64();
        message.known = in.U8();
        message.online = in.U8();
        message.port = in.U16();
        nameOk = in.Name(message.name);
        needsUser = true;
        if (in.Exact() && (message.known > 1 || message.online > 1))
            return LobbyFault::BadValue;
        break;
    case LobbyKind::JoinRequest:
        message.lobby = in.U64();
        message.inviter = in.U64();
        if (in.Exact() && message.lobby == 0)
            return LobbyFault::NoUser;
        break;
    case LobbyKind::LobbyData:
        message.lobby = in.U64();
        message.success = in.U8();
        if (in.Exact() && message.success > 1)
            return LobbyFault::BadValue;
        break;
    case LobbyKind::InviteResult:
        message.code = in.U8();
        message.user = in.U64();
        if (in.Exact() && message.code != kStoreOk && message.code != kStoreNotFound)
            return LobbyFault::BadValue;
        break;
    default:
        return LobbyFault::UnknownKind;
    }
    if (!in.Exact())
        return LobbyFault::BadSize;
    if (!nameOk)
        return LobbyFault::BadName;
    if (needsUser && message.user == 0)
        return LobbyFault::NoUser;
    return LobbyFault::Ok;
}

void WriteLobbyMessage(const LobbyMessage& message, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    Put(out, 0, kLobbyLengthSize);
    Put(out, uint16_t(message.kind), 2);
    switch (message.kind) {
    case LobbyKind::Hello:
        Put(out, kLobbyMagic, 4);
        Put(out, message.version, 2);
        Put(out, message.user, 8);
        Put(out, message.session, 8);
        Put(out, message.port, 2);
        PutName(out, message.name);
        break;
    case LobbyKind::UserQuery:
        Put(out, message.user, 8);
        break;
    case LobbyKind::Invite:
        Put(out, message.user, 8);
        PutName(out, message.name);
        Put(out, message.lobby, 8);
        break;
    case LobbyKind::LobbyDataQuery:
        Put(out, message.lobby, 8);
        break;
    case LobbyKind::Welcome:
        Put(out, message.version, 2);
        Put(out, message.user, 8);
        break;
    case LobbyKind::Refused:
        Put(out, message.reason, 1);
        Put(out, message.version, 2);
        break;
    case LobbyKind::UserInfo:
        Put(out, message.user, 8);
        Put(out, message.known, 1);
        Put(out, message.online, 1);
        Put(out, message.port, 2);
        PutName(out, message.name);
        break;
    case LobbyKind::JoinRequest:
        Put(out, message.lobby, 8);
        Put(out, message.inviter, 8);
        break;
    case LobbyKind::LobbyData:
        Put(out, message.lobby, 8);
        Put(out, message.success, 1);
        break;
    case LobbyKind::InviteResult:
        Put(out, uint8_t(message.code), 1);
        Put(out, message.user, 8);
        break;
    }
    const uint32_t length = uint32_t(out.size() - start - kLobbyLengthSize);
    for (size_t i = 0; i < kLobbyLengthSize; ++i)
        out[start + i] = uint8_t(length >> (8 * i));
}

size_t LobbyStreamReader::Feed(const uint8_t* bytes, size_t size) {
    if (spoilt || !bytes)
        return 0;
    // Only up to the end of the message under way, so that a message is read
    // whole before the next one's bytes are taken.
    size_t wanted = kLobbyLengthSize;
    if (used >= kLobbyLengthSize) {
        uint32_t length = 0;
        std::memcpy(&length, buffer.data(), 4);  // checked against the limit in Next
        wanted = kLobbyLengthSize + std::min<size_t>(length, kLobbyMaxMessage);
    }
    size_t taken = 0;
    while (taken < size && used < wanted) {
        const size_t n = std::min(size - taken, wanted - used);
        std::memcpy(buffer.data() + used, bytes + taken, n);
        used += n;
        taken += n;
        if (used == kLobbyLengthSize) {
            const uint32_t length = uint32_t(buffer[0]) | uint32_t(buffer[1]) << 8 | uint32_t(buffer[2]) << 16 |
                                    uint32_t(buffer[3]) << 24;
            wanted = kLobbyLengthSize + std::min<size_t>(length, kLobbyMaxMessage);
            if (length < kLobbyKindSize || length > kLobbyMaxMessage)
                break;  // Next reports it
        }
    }
    return taken;
}

LobbyStreamReader::Step LobbyStreamReader::Next(LobbyMessage& message, LobbyFault& fault) {
    fault = LobbyFault::Ok;
    if (spoilt) {
        fault = LobbyFault::BadSize;
        return Step::Fault;
    }
    if (used < kLobbyLengthSize)
        return Step::NeedMore;
    const uint32_t length =
        uint32_t(buffer[0]) | uint32_t(buffer[1]) << 8 | uint32_t(buffer[2]) << 16 | uint32_t(buffer[3]) << 24;
    if (length < kLobbyKindSize || length > kLobbyMaxMessage) {
        spoilt = true;
        fault = length < kLobbyKindSize ? LobbyFault::TooShort : LobbyFault::TooLong;
        return Step::Fault;
    }
    if (used < kLobbyLengthSize + length)
        return Step::NeedMore;
    used = 0;
    fault = ParseLobbyMessage(buffer.data() + kLobbyLengthSize, length, message);
    if (fault != LobbyFault::Ok) {
        spoilt = true;
        return Step::Fault;
    }
    return Step::Message;
}
