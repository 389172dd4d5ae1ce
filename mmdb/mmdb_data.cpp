// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The data section's encoding, and the writer that stores each value once.
#include "mmdb_data.h"

#include <cstring>
#include <limits>

namespace quarnel::mmdb {
namespace {

// Turns Value trees into the bytes of a data section and, when sharing, finds equal values already
// in it. Add builds a value's canonical bytes, looks them up with Find and otherwise has Write
// append the value, which in turn looks up each nested name, member and item. Find follows the
// offsets in m_written and rebuilds each candidate's canonical form from m_bytes through
// CanonicalAt. The Append functions and CanonicalAt therefore have to change together, or equal
// values are no longer recognised. The templates serve both outputs, the string of a key and the
// section's byte vector.
template <typename Out> void Push(Out* out, std::uint8_t byte) {
    out->push_back(static_cast<typename Out::value_type>(byte));
}

// The control byte (and the extended type byte and the size bytes that follow it).
template <typename Out> void AppendControl(Out* out, Type type, std::size_t size) {
    const auto t = static_cast<std::uint8_t>(type);
    // Only types up to 7 fit the top three bits. A larger one leaves them 0 and follows as t - 7
    // in a byte of its own: an array (11) gives 4.
    const std::uint8_t high = t <= 7 ? static_cast<std::uint8_t>(t << 5) : 0;
    std::uint8_t sizeBits = 0;
    int extra = 0;
    std::size_t rest = 0;
    if (size < 29) {
        sizeBits = static_cast<std::uint8_t>(size);
    } else if (size < 285) {
        sizeBits = 29;
        extra = 1;
        rest = size - 29;
    } else if (size < 65821) {
        sizeBits = 30;
        extra = 2;
        // Each form counts on from the end of the one before: a string of 300 bytes has size bits
        // 30 and a rest of 15, written 5E 00 0F.
        rest = size - 285;
    } else {
        sizeBits = 31;
        extra = 3;
        // Three bytes hold at most 16777215, which added to 65821 gives kMaxFieldSize;
        // FitsFieldSize holds Write to that limit.
        rest = size - 65821;
    }
    Push(out, static_cast<std::uint8_t>(high | sizeBits));
    if (t > 7) {
        Push(out, static_cast<std::uint8_t>(t - 7));
    }
    for (int i = extra - 1; i >= 0; --i) {
        Push(out, static_cast<std::uint8_t>(rest >> (8 * i)));
    }
}

// A number in as few big-endian bytes as it needs (none for 0).
template <typename Out> void AppendNumber(Out* out, Type type, std::uint64_t number, int fixedWidth = 0) {
    int width = fixedWidth;
    // Zero keeps width 0 and is a control byte with no payload; 300 takes two bytes, 01 2C.
    if (width == 0) {
        for (std::uint64_t v = number; v != 0; v >>= 8) {
            ++width;
        }
    }
    AppendControl(out, type, static_cast<std::size_t>(width));
    for (int i = width - 1; i >= 0; --i) {
        Push(out, static_cast<std::uint8_t>(number >> (8 * i)));
    }
}

// Every value but maps and arrays, which the callers walk themselves.
template <typename Out> void AppendScalar(Out* out, const Value& value) {
    switch (value.type) {
    case Type::String:
        AppendControl(out, Type::String, value.text.size());
        for (char c : value.text) {
            Push(out, static_cast<std::uint8_t>(c));
        }
        break;
    case Type::Double: {
        std::uint64_t bits = 0;
        static_assert(sizeof bits == sizeof value.real);
        std::memcpy(&bits, &value.real, sizeof bits);
        // The width is fixed so that leading zero bytes stay: the bits of 0.0 are all zero and
        // would otherwise shrink to no bytes.
        AppendNumber(out, Type::Double, bits, 8);
        break;
    }
    case Type::Uint16:
    case Type::Uint32:
    case Type::Uint64: AppendNumber(out, value.type, value.number); break;
    // Four bytes whatever the value: -1 is held as FFFFFFFF and goes out as four FF bytes, 1 as 00
    // 00 00 01.
    case Type::Int32: AppendNumber(out, Type::Int32, value.number & 0xFFFFFFFFu, 4); break;
    // The size bits themselves carry the flag and no payload follows, which CanonicalAt has to
    // allow for when it steps over a boolean.
    case Type::Boolean: AppendControl(out, Type::Boolean, value.number != 0 ? 1 : 0); break;
    case Type::Pointer:
    case Type::Map:
    case Type::Array: break;
    }
}

bool FitsFieldSize(const Value& value) {
    switch (value.type) {
    case Type::String: return value.text.size() <= kMaxFieldSize;
    case Type::Map: return value.members.size() <= kMaxFieldSize;
    case Type::Array: return value.items.size() <= kMaxFieldSize;
    default: return true;
    }
}

std::size_t PointerSize(std::uint32_t offset) {
    // Must agree with the forms AppendPointer picks, since Write weighs this size against the
    // value's own. The forms hold 11, 19 and 27 bits, so the limits are 2^11, then 2^19 and 2^27
    // more.
    return offset < 2048 ? 2 : offset < 526336 ? 3 : offset < 134744064 ? 4 : 5;
}

} // namespace

Value Value::String(std::string_view text) {
    Value v;
    v.type = Type::String;
    v.text = text;
    return v;
}

Value Value::Unsigned(Type type, std::uint64_t number) {
    Value v;
    v.type = type;
    v.number = number;
    return v;
}

Value Value::Int32(std::int32_t number) {
    Value v;
    v.type = Type::Int32;
    // Through 32 bits first, so that a negative number is not sign-extended into the 64-bit field.
    v.number = static_cast<std::uint32_t>(number);
    return v;
}

Value Value::Double(double real) {
    Value v;
    v.type = Type::Double;
    v.real = real;
    return v;
}

Value Value::Boolean(bool flag) {
    Value v;
    v.type = Type::Boolean;
    v.number = flag ? 1 : 0;
    return v;
}

Value Value::Map(std::vector<Member> members) {
    Value v;
    v.type = Type::Map;
    v.members = std::move(members);
    return v;
}

Value Value::Array(std::vector<Value> items) {
    Value v;
    v.type = Type::Array;
    v.items = std::move(items);
    return v;
}

void AppendPointer(std::vector<std::uint8_t>* out, std::uint32_t offset) {
    // 001SSVVV: SS the count of bytes after the control byte less one, VVV the value's
    // top bits; each size counts from where the smaller one ends.
    if (offset < 2048) {
        out->push_back(static_cast<std::uint8_t>(0x20 | (offset >> 8)));
        out->push_back(static_cast<std::uint8_t>(offset));
    } else if (offset < 526336) {
        // Offset 3000 leaves v = 952 (3B8 in hex) and is written 28 03 B8.
        const std::uint32_t v = offset - 2048;
        out->push_back(static_cast<std::uint8_t>(0x28 | (v >> 16)));
        out->push_back(static_cast<std::uint8_t>(v >> 8));
        out->push_back(static_cast<std::uint8_t>(v));
    } else if (offset < 134744064) {
        const std::uint32_t v = offset - 526336;
        out->push_back(static_cast<std::uint8_t>(0x30 | (v >> 24)));
        out->push_back(static_cast<std::uint8_t>(v >> 16));
        out->push_back(static_cast<std::uint8_t>(v >> 8));
        out->push_back(static_cast<std::uint8_t>(v));
    } else {
        // The four bytes hold the whole offset, with no base taken off, and the control byte's low
        // bits stay 0.
        out->push_back(0x38);
        for (int i = 3; i >= 0; --i) {
            out->push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
        }
    }
}

// The value written in full without any pointer: two values are identical exactly when
// these bytes are, and their count is what writing it in full costs.
void DataWriter::Canonical(const Value& value, std::string* key) {
    if (value.type == Type::Map) {
        AppendControl(key, Type::Map, value.members.size());
        for (const auto& [name, member] : value.members) {
            AppendScalar(key, Value::String(name));
            Canonical(member, key);
        }
    } else if (value.type == Type::Array) {
        AppendControl(key, Type::Array, value.items.size());
        for (const auto& item : value.items) {
            Canonical(item, key);
        }
    } else {
        AppendScalar(key, value);
    }
}

void DataWriter::CanonicalAt(std::size_t* at, std::string* key, int depth) const {
    const std::size_t start = *at;
    const std::uint8_t control = m_bytes[(*at)++];
    std::uint8_t type = control >> 5;
    if (type == 0) {
        // The reverse of AppendControl's extended type: a second byte of 4 gives 11, an array.
        type = static_cast<std::uint8_t>(7 + m_bytes[(*at)++]);
    }
    if (type == static_cast<std::uint8_t>(Type::Pointer)) {
        // 001SSVVV: as AppendPointer lays them out; a pointer leads to a value in full.
        const int count = ((control >> 3) & 3) + 1;
        // The control byte's low bits are the top of the offset except in the longest form, where
        // they play no part. For 28 03 B8, count is 2 and v is 952, and the base 2048 restores
        // 3000.
        std::uint32_t v = count == 4 ? 0 : control & 7u;
        for (int i = 0; i < count; ++i) {
            v = (v << 8) | m_bytes[(*at)++];
        }
        const std::uint32_t bases[] = {0, 2048, 526336, 0};
        std::size_t target = v + bases[count - 1];
        // The target is walked with a position of its own, so *at stays just past the pointer and
        // the caller goes on with the next value.
        CanonicalAt(&target, key, depth + 1);
        return;
    }
    std::size_t size = control & 0x1F;
    if (size >= 29) {
        const int extra = static_cast<int>(size) - 28;
        const std::size_t bases[] = {29, 285, 65821};
        std::size_t rest = 0;
        for (int i = 0; i < extra; ++i) {
            rest = (rest << 8) | m_bytes[(*at)++];
        }
        // Size bits 30 followed by 00 0F make extra 2 and rest 15, so 285 + 15 = 300.
        size = bases[extra - 1] + rest;
    }
    if (type == static_cast<std::uint8_t>(Type::Map) || type == static_cast<std::uint8_t>(Type::Array)) {
        const bool map = type == static_cast<std::uint8_t>(Type::Map);
        // The header is built anew and the contents are walked one by one, not copied as a block,
        // because a name or item stored as a pointer has to appear in full in the key.
        AppendControl(key, map ? Type::Map : Type::Array, size);
        // A map's size counts pairs, so it has twice as many values to walk: name, member, name,
        // member.
        for (std::size_t i = 0; i < (map ? 2 * size : size); ++i) {
            CanonicalAt(at, key, depth + 1);
        }
        return;
    }
    // Every other value is written as its canonical form is: a boolean has no payload.
    *at += type == static_cast<std::uint8_t>(Type::Boolean) ? 0 : size;
    // The copy begins at the control byte, so type and size are part of what is compared.
    key->append(m_bytes.begin() + static_cast<std::ptrdiff_t>(start),
                m_bytes.begin() + static_cast<std::ptrdiff_t>(*at));
}

std::optional<std::uint32_t> DataWriter::Find(const std::string& key) const {
    const auto [first, last] = m_written.equal_range(std::hash<std::string>{}(key));
    for (auto it = first; it != last; ++it) {
        // A copy, because CanonicalAt moves it past the value while the offset returned has to be
        // the value's start.
        std::size_t at = it->second;
        std::string written;
        CanonicalAt(&at, &written);
        if (written == key) {
            return it->second;
        }
    }
    return std::nullopt;
}

bool DataWriter::Add(const Value& value, std::uint32_t* offset) {
    std::string key;
    Canonical(value, &key);
    if (m_share) {
        if (const auto known = Find(key)) {
            *offset = *known;
            return true;
        }
    }
    const std::size_t at = m_bytes.size();
    // With inside false, Write never puts a pointer here, so the offset handed back is that of the
    // value in full.
    if (at > std::numeric_limits<std::uint32_t>::max() || !Write(value, key, false)) {
        return false;
    }
    *offset = static_cast<std::uint32_t>(at);
    return true;
}

bool DataWriter::Write(const Value& value, const std::string& key, bool inside) {
    if (!FitsFieldSize(value)) {
        return false;
    }
    if (m_share && inside) {
        const auto known = Find(key);
        // The key's length is what the full form costs. "US" takes 3 bytes: a first copy at offset
        // 100 is reached by a 2-byte pointer, which is used, but one at 5000 needs 3 bytes, so the
        // text is written again.
        if (known && PointerSize(*known) < key.size()) {
            AppendPointer(&m_bytes, *known);
            return true;
        }
    }
    const std::size_t at = m_bytes.size();
    if (at > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    if (value.type == Type::Map) {
        AppendControl(&m_bytes, Type::Map, value.members.size());
        for (const auto& [name, member] : value.members) {
            // Names go through Write as strings of their own, so a name repeated across maps can
            // become a pointer too.
            const Value nameValue = Value::String(name);
            std::string nameKey;
            std::string memberKey;
            Canonical(nameValue, &nameKey);
            // The key covers the member's whole subtree, and Write builds keys for the parts of
            // that subtree again, so deep nesting costs repeated work.
            Canonical(member, &memberKey);
            if (!Write(nameValue, nameKey, true) || !Write(member, memberKey, true)) {
                return false;
            }
        }
    } else if (value.type == Type::Array) {
        AppendControl(&m_bytes, Type::Array, value.items.size());
        for (const auto& item : value.items) {
            std::string itemKey;
            Canonical(item, &itemKey);
            if (!Write(item, itemKey, true)) {
                return false;
            }
        }
    } else {
        AppendScalar(&m_bytes, value);
    }
    // Recorded only after the contents are written, as Find reads the bytes back and needs them
    // complete. Values replaced by a pointer returned earlier, so a recorded offset never leads to
    // another pointer. The lookup keeps the first offset when a short value is written in full a
    // second time.
    if (m_share && !Find(key)) {
        m_written.emplace(std::hash<std::string>{}(key), static_cast<std::uint32_t>(at));
    }
    return true;
}

} // namespace quarnel::mmdb
