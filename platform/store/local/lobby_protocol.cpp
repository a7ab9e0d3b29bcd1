/*
 * Turns lobby messages into bytes and back. On the stream a message is a length, a u16 kind and
 * that kind's fields, with no padding and numbers lowest byte first. WriteLobbyMessage appends
 * such a message to a buffer; on the receiving side LobbyStreamReader::Feed gathers one message
 * and Next checks its length and hands the body to ParseLobbyMessage, so a caller alternates the
 * two. The switches of writer and parser must name the same fields in the same order. The writer
 * cuts text and lists that are too long, while the parser refuses them.
 */
#include "platform/store/local/lobby_protocol.h"

#include <algorithm>
#include <cstring>

#include "platform/store/store.h"

namespace {

// Reads fields front to back; a read past the end spoils the cursor.
class Cursor {
public:
    // The cursor borrows the bytes and does not copy them, so they must outlive it. It is made for
    // one message body and has no way back once spoilt.
    Cursor(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}
    uint64_t Read(size_t width) {
        // Since at never passes size, the subtraction cannot wrap, whereas a sum of at and a large
        // width could. Moving at to the end makes later reads fail as well, so callers may read
        // all fields first and ask Exact once.
        if (size - at < width) {
            short_ = true;
            at = size;
            return 0;
        }
        // The lowest byte comes first: 34 12 read with width 2 gives 0x1234. Building the value by
        // shifts keeps this independent of the machine's byte order and of alignment.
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
        // Running out of bytes returns true here, because that is a fault of size and not of the
        // name. The cursor is spoilt instead, and the parser reports BadSize through Exact.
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
        // Only printable ASCII passes. A byte from 128 up is refused whether char is signed (it is
        // then below 32) or unsigned (it is then above 126).
        for (char c : name)
            if (c < 32 || c > 126)
                return false;
        return true;
    }
    // A u8 or u16 length and that many bytes; false when the length passes
    // maximum or a 0 byte is inside where none may be.
    bool Bytes(std::string& text, size_t lengthWidth, size_t minimum, size_t maximum, bool noZero) {
        // The width sets the largest length that can arrive: 255 for one byte, 65535 for two. As
        // in Name, missing bytes spoil the cursor and return true, and text out of bounds is still
        // passed over so that the following fields are read from the right place.
        const size_t length = size_t(Read(lengthWidth));
        if (short_ || size - at < length) {
            short_ = true;
            at = size;
            return true;
        }
        text.assign(reinterpret_cast<const char*>(bytes + at), length);
        at += length;
        return length >= minimum && length <= maximum && (!noZero || text.find('\0') == std::string::npos);
    }
    bool Pairs(LobbyValues& values, size_t maximum) {
        const size_t count = U8();
        // A count over the maximum does not stop the loop. The pairs are read to their end, so a
        // message that is whole but holds too many is told apart from one whose size is wrong. The
        // count is one byte, which bounds the work at 255 pairs.
        bool ok = count <= maximum;
        for (size_t i = 0; i < count && !short_; ++i) {
            std::string key, value;
            // The read stands before && on purpose: with ok first, one bad pair would skip the
            // later reads and leave the cursor in the wrong place.
            ok = Bytes(key, 1, 1, kLobbyMaxKey, true) && ok;
            ok = Bytes(value, 1, 0, kLobbyMaxValue, true) && ok;
            ok = values.emplace(std::move(key), std::move(value)).second && ok;  // no key twice
        }
        return ok;
    }
    bool Record(LobbyRecord& record) {
        record.lobby = U64();
        record.owner = U64();
        record.limit = U8();
        record.type = U8();
        record.joinable = U8();
        const size_t count = U8();
        // The bounds are noted but not acted on yet, since the members and data behind them must
        // still be read for the size check.
        bool ok = record.lobby != 0 && record.limit >= 1 && record.limit <= kLobbyMaxMembers && record.type <= 3 &&
                  record.joinable <= 1 && count >= 1 && count <= size_t(kLobbyMaxMembers);
        bool ownerIn = false;
        for (size_t i = 0; i < count && !short_; ++i) {
            LobbyRecordMember member;
            member.user = U64();
            member.port = U16();
            member.address = U32();
            ok = Pairs(member.data, kLobbyMaxMemberKeys) && member.user != 0 && ok;
            // Compares with the members read so far, before this one is added, so a user listed
            // twice is found at its second entry. With at most 255 members the repeated scan stays
            // small.
            for (const LobbyRecordMember& other : record.members)
                ok = ok && other.user != member.user;
            ownerIn = ownerIn || member.user == record.owner;
            record.members.push_back(std::move(member));
        }
        ok = Pairs(record.data, kLobbyMaxDataKeys) && ok;
        // The owner must be among the members. For a record that ended early this is not asked, as
        // the owner may be in the part that did not arrive; the caller reports the size first.
        return ok && (short_ || ownerIn);
    }
    // True only when no read ran short and no byte is left over. Both matter: trailing bytes mean
    // that the two sides disagree about the fields.
    bool Exact() const { return !short_ && at == size; }
    // Copies all count bytes or none, so a nonce, key or signature is never left half filled by a
    // short message.
    void Fixed(uint8_t* into, size_t count) {
        if (size - at < count) {
            short_ = true;
            at = size;
            return;
        }
        std::memcpy(into, bytes + at, count);
        at += count;
    }

private:
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;
    bool short_ = false;
};

// Writes the lowest width bytes of value and drops the rest without a sign, so a caller must pass
// a width that holds the value. 0x1234 with width 2 becomes 34 12, which Cursor::Read turns back
// into 0x1234.
void Put(std::vector<uint8_t>& out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Cuts a long name but does not look at its characters; one that is not printable goes out and is
// refused by the parser as BadName.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
    const size_t length = std::min(name.size(), kLobbyMaxName);
    out.push_back(uint8_t(length));
    out.insert(out.end(), name.begin(), name.begin() + ptrdiff_t(length));
}

// The maximum must fit in a length of width bytes, otherwise the length written would not match
// the bytes after it. Text is cut at a byte count, which may fall inside a multi-byte character.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width, size_t maximum) {
    const size_t length = std::min(text.size(), maximum);
    Put(out, length, width);
    out.insert(out.end(), text.begin(), text.begin() + ptrdiff_t(length));
}

// Writes the count that really follows, after the cut to maximum. Keys are cut too, so two long
// keys with the same beginning would arrive as one key twice, which Pairs refuses;
// LobbyKeyValueFits tells beforehand whether a pair goes through whole.
void PutPairs(std::vector<uint8_t>& out, const LobbyValues& values, size_t maximum) {
    const size_t count = std::min(values.size(), maximum);
    out.push_back(uint8_t(count));
    size_t written = 0;
    for (auto pair = values.begin(); written < count; ++pair, ++written) {
        PutText(out, pair->first, 1, kLobbyMaxKey);
        PutText(out, pair->second, 1, kLobbyMaxValue);
    }
}

// The field order must match Cursor::Record. The limit is narrowed to one byte, and members past
// kLobbyMaxMembers are left out, so the record has to be within its bounds already to arrive as it
// was.
void PutRecord(std::vector<uint8_t>& out, const LobbyRecord& record) {
    Put(out, record.lobby, 8);
    Put(out, record.owner, 8);
    Put(out, uint8_t(record.limit), 1);
    Put(out, record.type, 1);
    Put(out, record.joinable, 1);
    const size_t count = std::min(record.members.size(), size_t(kLobbyMaxMembers));
    Put(out, count, 1);
    for (size_t i = 0; i < count; ++i) {
        Put(out, record.members[i].user, 8);
        Put(out, record.members[i].port, 2);
        Put(out, record.members[i].address, 4);
        PutPairs(out, record.members[i].data, kLobbyMaxMemberKeys);
    }
    PutPairs(out, record.data, kLobbyMaxDataKeys);
}

}  // namespace

// A datagram keeps its own boundaries, so it carries no length or kind: 4 bytes of magic and the
// 32 of the token make 36.
std::vector<uint8_t> MakeLobbyUdpHello(const LobbyNonce& token) {
    std::vector<uint8_t> bytes;
    Put(bytes, kLobbyUdpMagic, 4);
    bytes.insert(bytes.end(), token.begin(), token.end());
    return bytes;
}

bool ParseLobbyUdpHello(const uint8_t* bytes, size_t size, LobbyNonce& token) {
    Cursor in(bytes, size);
    // The null and size tests must come before the first read. The cursor made above only stores
    // the pointer, so a null one has not been followed by then.
    if (!bytes || size != kLobbyUdpHelloSize || in.U32() != kLobbyUdpMagic)
        return false;
    in.Fixed(token.data(), token.size());
    return in.Exact();
}

// Applies the bounds the parser puts on the pairs of a record: a key of at least one byte, a value
// that may be empty, and no 0 byte in either. Sizes are bytes, not characters.
bool LobbyKeyValueFits(const std::string& key, const std::string& value) {
    return !key.empty() && key.size() <= kLobbyMaxKey && value.size() <= kLobbyMaxValue &&
           key.find('\0') == std::string::npos && value.find('\0') == std::string::npos;
}

const char* LobbyFaultText(LobbyFault fault) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a fault is added. The return after the switch serves numbers outside the enum.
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
    case LobbyFault::BadText: return "a key, value or chat message outside its bounds";
    case LobbyFault::BadRecord: return "a lobby record outside its bounds";
    }
    return "an unknown fault";
}

// The body starts at the kind, without the length in front. Only Ok makes message usable: after
// most faults it holds the fields read up to then.
LobbyFault ParseLobbyMessage(const uint8_t* body, size_t size, LobbyMessage& message) {
    if (!body || size < kLobbyKindSize)
        return LobbyFault::TooShort;
    if (size > kLobbyMaxMessage)
        return LobbyFault::TooLong;
    // Clears what an earlier message left, so a caller may reuse one object and fields this kind
    // lacks have their defaults. The lists below are appended to and rely on starting empty.
    message = LobbyMessage();
    Cursor in(body, size);
    const uint16_t kind = in.U16();
    message.kind = LobbyKind(kind);
    // Faults of content are collected here and reported after the switch, where the size is
    // checked first. The cases that return early mostly ask in.Exact() for the same reason: a zero
    // read from a message cut short is not a real zero.
    bool nameOk = true;
    bool textOk = true;
    bool recordOk = true;
    bool needsUser = false;
    std::string chat;
    switch (message.kind) {
    case LobbyKind::Hello:
        if (in.U32() != kLobbyMagic)
            return LobbyFault::BadMagic;
        message.version = in.U16();
        // Another version may lay out the rest differently, so nothing after the version is read
        // and Ok is returned with only that much filled in. A caller must compare the version
        // before using the user or session. The 8 bytes are kind 2, magic 4 and version 2; a
        // shorter body reports BadSize.
        if (message.version != kLobbyProtocolVersion)
            return size >= 8 ? LobbyFault::Ok : LobbyFault::BadSize;  // the rest is that version's
        message.user = in.U64();
        message.session = in.U64();
        message.port = in.U16();
        nameOk = in.Name(message.name);
        message.flags = in.U8();
        if (in.Exact() && nameOk && (message.user == 0 || message.session == 0))
            return LobbyFault::NoUser;
        if (in.Exact() && nameOk && message.flags > kLobbyHelloCommand)
            return LobbyFault::BadValue;
        // A port of 0 is accepted only together with the flag kLobbyHelloCommand.
        if (in.Exact() && nameOk && message.port == 0 && message.flags != kLobbyHelloCommand)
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
        // The invited user may be given by id or by name, so one of the two is enough; the lobby
        // is always needed.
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
        if (in.Exact() && !LobbyRefusalKnown(message.reason))
            return LobbyFault::BadValue;
        break;
    case LobbyKind::UserInfo:
        message.user = in.U64();
        message.known = in.U8();
        message.online = in.U8();
        message.port = in.U16();
        message.address = in.U32();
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
    case LobbyKind::CreateLobby:
        message.call = in.U64();
        message.what = in.U8();
        message.number = int32_t(in.U32());
        // The bound is on the lobby type, carried in what. The number is passed on unchecked, and
        // its bits are read as signed, so it can be negative.
        if (in.Exact() && message.what > 3)
            return LobbyFault::BadValue;
        break;
    case LobbyKind::ListQuery:
        message.call = in.U64();
        break;
    case LobbyKind::JoinLobby:
        message.call = in.U64();
        message.lobby = in.U64();
        if (in.Exact() && message.lobby == 0)
            return LobbyFault::NoUser;
        break;
    case LobbyKind::LeaveLobby:
        message.lobby = in.U64();
        if (in.Exact() && message.lobby == 0)
            return LobbyFault::NoUser;
        break;
    case LobbyKind::LobbyWrite:
        message.write = in.U32();
        message.lobby = in.U64();
        message.what = in.U8();
        message.number = int32_t(in.U32());
        // An empty key passes at first, because whether one is needed depends on the kind of
        // write, which is checked further down.
        textOk = in.Bytes(message.key, 1, 0, kLobbyMaxKey, true);
        textOk = in.Bytes(message.value, 1, 0, kLobbyMaxValue, true) && textOk;
        if (in.Exact() && message.lobby == 0)
            return LobbyFault::NoUser;
        if (in.Exact() &&
            (message.what < uint8_t(LobbyWriteKind::Data) || message.what > uint8_t(LobbyWriteKind::RemoveMember)))
            return LobbyFault::BadValue;
        // Data and member data are stored under a key, so an empty one is a text fault for them.
        // The other kinds of write may leave it empty.
        if (in.Exact() && textOk && message.what <= uint8_t(LobbyWriteKind::MemberData) && message.key.empty())
            textOk = false;
        break;
    case LobbyKind::ChatSend:
        message.lobby = in.U64();
        // Chat is bytes, not text: a 0 byte inside is allowed and the length takes two bytes. It
        // goes into a local string first and reaches message.chat only when all checks have
        // passed.
        textOk = in.Bytes(chat, 2, 1, kLobbyMaxChat, false);
        if (in.Exact() && message.lobby == 0)
            return LobbyFault::NoUser;
        break;
    case LobbyKind::LobbyData:
        message.lobby = in.U64();
        message.member = in.U64();
        message.success = in.U8();
        if (in.Exact() && message.success > 1)
            return LobbyFault::BadValue;
        if (in.Exact() && (message.lobby == 0 || message.member == 0))
            return LobbyFault::NoUser;
        break;
    case LobbyKind::LobbyState:
        recordOk = in.Record(message.record);
        // A state message has no lobby field of its own; the id is copied from the record so that
        // message.lobby can be read as for other kinds.
        message.lobby = message.record.lobby;
        break;
    case LobbyKind::CallResult: {
        message.call = in.U64();
        message.what = in.U8();
        message.code = in.U8();
        message.lobby = in.U64();
        message.count = in.U16();
        // The count comes from the sender, so the loop stops one past the limit whatever it says.
        // A larger count cannot slip through: the body then either fails Exact and gives BadSize,
        // or fits and gives BadValue.
        for (int32_t i = 0; i < message.count && i <= int32_t(kLobbyMaxListed); ++i)
            message.lobbies.push_back(in.U64());
        if (in.Exact() && (message.what < uint8_t(LobbyCallKind::Created) ||
                           message.what > uint8_t(LobbyCallKind::Entered) || !LobbyCallCodeKnown(message.code) ||
                           size_t(message.count) > kLobbyMaxListed))
            return LobbyFault::BadValue;
        break;
    }
    case LobbyKind::MembersChange:
        message.lobby = in.U64();
        message.member = in.U64();
        message.changedBy = in.U64();
        message.change = in.U8();
        if (in.Exact() && (message.lobby == 0 || message.member == 0))
            return LobbyFault::NoUser;
        if (in.Exact() && message.change != kStoreMemberEntered && message.change != kStoreMemberLeft &&
            message.change != kStoreMemberDisconnected && message.change != kStoreMemberRemoved)
            return LobbyFault::BadValue;
        break;
    case LobbyKind::ChatEntry:
        message.lobby = in.U64();
        message.user = in.U64();
        message.chatId = int32_t(in.U32());
        // The lower bound differs from that of ChatSend, so an entry is held to kLobbyMinChat and
        // not to one byte.
        textOk = in.Bytes(chat, 2, kLobbyMinChat, kLobbyMaxChat, false);
        if (in.Exact() && (message.lobby == 0 || message.user == 0))
            return LobbyFault::NoUser;
        if (in.Exact() && message.chatId < 0)
            return LobbyFault::BadValue;
        break;
    case LobbyKind::WriteDone:
        message.write = in.U32();
        break;
    case LobbyKind::InviteResult:
        message.code = in.U8();
        message.user = in.U64();
        if (in.Exact() && !LobbyInviteCodeKnown(message.code))
            return LobbyFault::BadValue;
        break;
    case LobbyKind::UserList:
    case LobbyKind::PageQuery:
        break;
    case LobbyKind::PageAddress:
        textOk = in.Bytes(message.value, 1, 0, kLobbyMaxValue, true);
        break;
    case LobbyKind::Users: {
        const uint16_t count = in.U16();
        // The count is checked before anything is kept: a bad one costs nothing.
        if (count > kLobbyMaxListedUsers)
            return LobbyFault::BadValue;
        // Memory is taken for all entries before any is read. If the body ends early, the
        // remaining ones read as zeros and the size check after the switch refuses the message.
        message.users.resize(count);
        bool everyUser = true;
        for (LobbyListedUser& listed : message.users) {
            listed.user = in.U64();
            listed.port = in.U16();
            nameOk = in.Name(listed.name) && nameOk;
            everyUser = everyUser && listed.user != 0;
        }
        if (in.Exact() && !everyUser)
            return LobbyFault::NoUser;
        break;
    }
    case LobbyKind::Lobbies: {
        // The top bit is dropped so that the signed count is never negative. It is a number of its
        // own and need not equal the count of entries that follows.
        message.count = int32_t(in.U32() & 0x7FFFFFFF);
        const uint16_t count = in.U16();
        if (count > kLobbyMaxShownLobbies)
            return LobbyFault::BadValue;
        message.shown.resize(count);
        bool fits = true;
        for (LobbyShown& shown : message.shown) {
            shown.lobby = in.U64();
            shown.type = in.U8();
            const uint8_t members = in.U8();
            fits = fits && members <= kLobbyMaxMembers && shown.type <= uint8_t(StoreLobbyType::Invisible);
            // The loop stops when fits is false, so a member count over the limit adds no names.
            // The message is then refused at once, without waiting for the size check.
            for (uint8_t i = 0; i < members && fits; ++i) {
                shown.names.emplace_back();
                nameOk = in.Name(shown.names.back()) && nameOk;
            }
            if (!fits)
                return LobbyFault::BadValue;
        }
        break;
    }
    case LobbyKind::Challenge:
        in.Fixed(message.nonce.data(), message.nonce.size());
        break;
    case LobbyKind::Proof:
        in.Fixed(message.publicKey.data(), message.publicKey.size());
        in.Fixed(message.signature.data(), message.signature.size());
        break;
    case LobbyKind::UdpToken:
        in.Fixed(message.nonce.data(), message.nonce.size());
        break;
    case LobbyKind::UdpSeen:
        message.address = in.U32();
        message.port = in.U16();
        break;
    case LobbyKind::LinkKey:
        message.lobby = in.U64();
        message.member = in.U64();
        message.session = in.U64();
        message.keyNumber = in.U32();
        in.Fixed(message.linkKey.data(), message.linkKey.size());
        // A key number of 0 is accepted, while the lobby, the member and the session must each be
        // set.
        if (in.Exact() && (message.lobby == 0 || message.member == 0 || message.session == 0))
            return LobbyFault::NoUser;
        break;
    default:
        return LobbyFault::UnknownKind;
    }
    // The size goes first because the other results mean little when the fields did not line up.
    // For a body with both a bad name and bytes left over, the answer is BadSize.
    if (!in.Exact())
        return LobbyFault::BadSize;
    if (!nameOk)
        return LobbyFault::BadName;
    if (!textOk)
        return LobbyFault::BadText;
    if (!recordOk)
        return LobbyFault::BadRecord;
    message.chat.assign(chat.begin(), chat.end());
    // Asked last, so a UserInfo with a bad name and a user of 0 reports BadName.
    if (needsUser && message.user == 0)
        return LobbyFault::NoUser;
    return LobbyFault::Ok;
}

// Appends to out and leaves what is there alone, so several messages can be queued in one buffer.
// Nothing is validated, and a kind the switch does not know goes out with no fields.
void WriteLobbyMessage(const LobbyMessage& message, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    // Holds the place of the length, which is known only when the fields are written. The offset
    // start is kept instead of a pointer, since out may move as it grows.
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
        Put(out, message.flags, 1);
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
        Put(out, message.address, 4);
        PutName(out, message.name);
        break;
    case LobbyKind::JoinRequest:
        Put(out, message.lobby, 8);
        Put(out, message.inviter, 8);
        break;
    case LobbyKind::CreateLobby:
        Put(out, message.call, 8);
        Put(out, message.what, 1);
        Put(out, uint32_t(message.number), 4);
        break;
    case LobbyKind::ListQuery:
        Put(out, message.call, 8);
        break;
    case LobbyKind::JoinLobby:
        Put(out, message.call, 8);
        Put(out, message.lobby, 8);
        break;
    case LobbyKind::LeaveLobby:
        Put(out, message.lobby, 8);
        break;
    case LobbyKind::LobbyWrite:
        Put(out, message.write, 4);
        Put(out, message.lobby, 8);
        Put(out, message.what, 1);
        Put(out, uint32_t(message.number), 4);
        PutText(out, message.key, 1, kLobbyMaxKey);
        PutText(out, message.value, 1, kLobbyMaxValue);
        break;
    case LobbyKind::ChatSend:
        Put(out, message.lobby, 8);
        PutText(out, std::string(message.chat.begin(), message.chat.end()), 2, kLobbyMaxChat);
        break;
    case LobbyKind::LobbyData:
        Put(out, message.lobby, 8);
        Put(out, message.member, 8);
        Put(out, message.success, 1);
        break;
    case LobbyKind::LobbyState:
        // The id sent is that of the record; message.lobby is not used for this kind.
        PutRecord(out, message.record);
        break;
    case LobbyKind::CallResult: {
        Put(out, message.call, 8);
        Put(out, message.what, 1);
        // Codes travel as one byte, so a result code has to lie in 0 to 255 to arrive unchanged.
        Put(out, uint8_t(message.code), 1);
        Put(out, message.lobby, 8);
        // The count sent is taken from the list itself and not from message.count, so the two
        // cannot disagree on the wire.
        const size_t count = std::min(message.lobbies.size(), kLobbyMaxListed);
        Put(out, count, 2);
        for (size_t i = 0; i < count; ++i)
            Put(out, message.lobbies[i], 8);
        break;
    }
    case LobbyKind::MembersChange:
        Put(out, message.lobby, 8);
        Put(out, message.member, 8);
        Put(out, message.changedBy, 8);
        Put(out, message.change, 1);
        break;
    case LobbyKind::ChatEntry:
        Put(out, message.lobby, 8);
        Put(out, message.user, 8);
        Put(out, uint32_t(message.chatId), 4);
        PutText(out, std::string(message.chat.begin(), message.chat.end()), 2, kLobbyMaxChat);
        break;
    case LobbyKind::WriteDone:
        Put(out, message.write, 4);
        break;
    case LobbyKind::InviteResult:
        Put(out, uint8_t(message.code), 1);
        Put(out, message.user, 8);
        break;
    case LobbyKind::Challenge:
        out.insert(out.end(), message.nonce.begin(), message.nonce.end());
        break;
    case LobbyKind::Proof:
        out.insert(out.end(), message.publicKey.begin(), message.publicKey.end());
        out.insert(out.end(), message.signature.begin(), message.signature.end());
        break;
    case LobbyKind::UdpToken:
        out.insert(out.end(), message.nonce.begin(), message.nonce.end());
        break;
    case LobbyKind::UdpSeen:
        Put(out, message.address, 4);
        Put(out, message.port, 2);
        break;
    case LobbyKind::LinkKey:
        Put(out, message.lobby, 8);
        Put(out, message.member, 8);
        Put(out, message.session, 8);
        Put(out, message.keyNumber, 4);
        out.insert(out.end(), message.linkKey.begin(), message.linkKey.end());
        break;
    case LobbyKind::UserList:
    case LobbyKind::PageQuery:
        break;
    case LobbyKind::PageAddress:
        PutText(out, message.value, 1, kLobbyMaxValue);
        break;
    case LobbyKind::Users: {
        const size_t count = std::min(message.users.size(), kLobbyMaxListedUsers);
        Put(out, count, 2);
        for (size_t i = 0; i < count; ++i) {
            Put(out, message.users[i].user, 8);
            Put(out, message.users[i].port, 2);
            PutName(out, message.users[i].name);
        }
        break;
    }
    case LobbyKind::Lobbies: {
        const size_t count = std::min(message.shown.size(), kLobbyMaxShownLobbies);
        // Here message.count is sent as it stands, and the number of entries goes separately in
        // the next field, after its cut to the limit.
        Put(out, uint32_t(message.count), 4);
        Put(out, count, 2);
        for (size_t i = 0; i < count; ++i) {
            const LobbyShown& shown = message.shown[i];
            const size_t members = std::min(shown.names.size(), size_t(kLobbyMaxMembers));
            Put(out, shown.lobby, 8);
            Put(out, shown.type, 1);
            Put(out, members, 1);
            for (size_t m = 0; m < members; ++m)
                PutName(out, shown.names[m]);
        }
        break;
    }
    }
    // The length covers the kind and the fields but not itself. A UserQuery adds 4 + 2 + 8 = 14
    // bytes, so 10 is written over the four zeros at start.
    const uint32_t length = uint32_t(out.size() - start - kLobbyLengthSize);
    for (size_t i = 0; i < kLobbyLengthSize; ++i)
        out[start + i] = uint8_t(length >> (8 * i));
}

// Takes at most the rest of one message and returns how many bytes it took; the caller calls Next
// and offers the remainder again. With a 14-byte UserQuery at the front of 20 bytes it takes 4,
// learns the length 10, takes 10 more and returns 14. Until Next has taken a finished message, it
// returns 0.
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
        // The buffer grows only to the message under way and keeps its size for the next one. As
        // the length is capped in wanted, it never needs more than the length field plus
        // kLobbyMaxMessage.
        if (buffer.size() < wanted)
            buffer.resize(wanted);
        const size_t n = std::min(size - taken, wanted - used);
        std::memcpy(buffer.data() + used, bytes + taken, n);
        used += n;
        taken += n;
        // Reached when the length field has just been filled, perhaps over several calls of one
        // byte each. Only now is the real end of the message known, so wanted is raised and the
        // loop goes on with the body.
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

// Gives one message per call, and NeedMore changes nothing. After a fault the reader stays spoilt,
// because the start of the next message can no longer be relied on; a new connection needs a new
// reader.
LobbyStreamReader::Step LobbyStreamReader::Next(LobbyMessage& message, LobbyFault& fault) {
    fault = LobbyFault::Ok;
    if (spoilt) {
        // The first fault is told once; later calls give BadSize whatever it was, so a caller that
        // wants the cause must keep it from the first call.
        fault = LobbyFault::BadSize;
        return Step::Fault;
    }
    if (used < kLobbyLengthSize)
        return Step::NeedMore;
    const uint32_t length =
        uint32_t(buffer[0]) | uint32_t(buffer[1]) << 8 | uint32_t(buffer[2]) << 16 | uint32_t(buffer[3]) << 24;
    // The length is judged before any of the body is waited for, so a sender that announces a huge
    // message is refused after its first four bytes.
    if (length < kLobbyKindSize || length > kLobbyMaxMessage) {
        spoilt = true;
        fault = length < kLobbyKindSize ? LobbyFault::TooShort : LobbyFault::TooLong;
        return Step::Fault;
    }
    if (used < kLobbyLengthSize + length)
        return Step::NeedMore;
    // Frees the reader for the next message before parsing. The bytes themselves stay in the
    // buffer, and the parser copies what it keeps, so the next Feed may overwrite them.
    used = 0;
    fault = ParseLobbyMessage(buffer.data() + kLobbyLengthSize, length, message);
    if (fault != LobbyFault::Ok) {
        spoilt = true;
        return Step::Fault;
    }
    return Step::Message;
}

// Lists the codes a Refused message may carry. The middle test is a range and depends on the
// numeric order of the constants, so a code put between its ends is accepted here as well.
bool LobbyRefusalKnown(uint8_t reason) {
    return reason == uint8_t(LobbyRefusal::Version) || reason == uint8_t(LobbyRefusal::AlreadyConnected) ||
           (reason >= kLobbyCodeServiceFull && reason <= kLobbyCodeGreetingLate) ||
           reason == uint8_t(LobbyRefusal::TooFast) || reason == uint8_t(LobbyRefusal::NotTheUser) ||
           reason == uint8_t(LobbyRefusal::RegistryFull);
}

// A call's result may be a store code or one of the service's own, and both groups are tested as
// ranges. A new code outside them must be added here, or the parser refuses the whole CallResult
// as BadValue.
bool LobbyCallCodeKnown(int32_t code) {
    return (code >= kStoreOk && code <= kStoreNotAllowed) ||
           (code >= kLobbyCodeLobbiesFull && code <= kLobbyCodeNotInvited) || code == kLobbyCodeTooFast;
}

bool LobbyInviteCodeKnown(int32_t code) {
    return code == kStoreOk || code == kStoreNotFound || code == kLobbyCodeNotMember || code == kLobbyCodeTooFast ||
           code == kLobbyCodeAlreadyMember;
}

// Narrows the service's codes to those of the store. Store codes below kLobbyCodeServiceFull pass
// through unchanged, and the finer reasons from there up become kStoreFailed; LobbyCodeText still
// has words for them if asked with the code before this step.
int32_t StoreCodeOfLobbyCode(int32_t code) {
    // Tested before the range, so that it keeps an answer of its own whatever its number is.
    if (code == kLobbyCodeNotInvited)
        return kStoreNotAllowed;
    return code >= kLobbyCodeServiceFull ? kStoreFailed : code;
}

// Any code without a text here gives an empty string and never null, so the result can be joined
// to a line directly. The texts are literals and need no freeing.
const char* LobbyCodeText(int32_t code) {
    switch (code) {
    case kLobbyCodeServiceFull: return "the service has as many connections as it takes";
    case kLobbyCodeAddressFull: return "the service has as many connections from this address as it takes";
    case kLobbyCodeGreetingLate: return "no greeting in time";
    case kLobbyCodeLobbiesFull: return "the service has as many lobbies as it takes";
    case kLobbyCodeUserLobbiesFull: return "the user is in as many lobbies as one may be";
    case kLobbyCodeNotInvited: return "the lobby is private and no member invited the user";
    case kLobbyCodeNotMember: return "only a member of the lobby invites to it";
    case kLobbyCodeTooFast: return "more than the service takes from one user or address in that time";
    case kLobbyCodeAlreadyMember: return "the user is in the lobby already";
    default: return "";
    }
}
