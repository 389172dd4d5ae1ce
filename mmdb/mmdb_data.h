// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The data section of an MMDB file: typed values (strings, numbers, maps, arrays), each
// behind a control byte that gives its type and size, numbers big-endian and as short as
// their value allows. The writer stores a value that it has stored before once: a second
// identical value is the first one's offset, or a pointer to it inside a map or an array
// where a pointer is the shorter form, as our own files share their texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarnel::mmdb {

// The type numbers of the format.
enum class Type : std::uint8_t {
    Pointer = 1,
    String = 2,
    Double = 3,
    Uint16 = 5,
    Uint32 = 6,
    Map = 7,
    Int32 = 8,
    Uint64 = 9,
    Array = 11,
    Boolean = 14,
};

// The largest size a control byte can give: a string's bytes, a map's pairs, an array's items.
inline constexpr std::size_t kMaxFieldSize = 16843036;

struct Member;

// A value as the writer takes it.
struct Value {
    Type type = Type::Map;
    std::string text;            // String
    std::uint64_t number = 0;    // Uint16, Uint32, Uint64, Int32 (as its 32 bits), Boolean (0 or 1)
    double real = 0;             // Double
    std::vector<Member> members; // Map, in the order written
    std::vector<Value> items;    // Array

    static Value String(std::string_view text);
    static Value Unsigned(Type type, std::uint64_t number); // Uint16, Uint32 or Uint64
    static Value Int32(std::int32_t number);
    static Value Double(double real);
    static Value Boolean(bool flag);
    static Value Map(std::vector<Member> members);
    static Value Array(std::vector<Value> items);
};

// A key of a map and its value.
struct Member {
    std::string name;
    Value value;
};

// The bytes of a pointer to offset (2 to 5 of them).
void AppendPointer(std::vector<std::uint8_t>* out, std::uint32_t offset);

class DataWriter {
public:
    // share false writes every value in full, as the metadata must be (pointers there
    // would count from the metadata's start, and nothing in it repeats).
    explicit DataWriter(bool share = true) : m_share(share) {}

    // Stores the value and returns its offset in the section; a value stored before is
    // not stored again. False when a string, map or array is larger than the format
    // allows, or the section would outgrow its 32-bit offsets.
    bool Add(const Value& value, std::uint32_t* offset);

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    // The section, without the room it kept for growing.
    std::vector<std::uint8_t> TakeBytes() {
        m_bytes.shrink_to_fit();
        return std::move(m_bytes);
    }

private:
    bool Write(const Value& value, const std::string& key, bool inside);
    static void Canonical(const Value& value, std::string* key);
    // The canonical form of the value written at *at, pointers followed; *at moves past it.
    void CanonicalAt(std::size_t* at, std::string* key, int depth = 0) const;
    // Where a value of this canonical form was first written in full, or nothing.
    std::optional<std::uint32_t> Find(const std::string& key) const;

    bool m_share;
    std::vector<std::uint8_t> m_bytes;
    // Where each value was first written in full, by the hash of its canonical form: the
    // form itself is read back from the bytes to tell values of one hash apart, so that
    // the writer keeps a few bytes a value rather than a copy of it.
    std::unordered_multimap<std::size_t, std::uint32_t> m_written;
};

} // namespace quarnel::mmdb
