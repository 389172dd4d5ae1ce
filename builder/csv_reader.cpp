// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The CSV reader of the builder, and the field quoting of the dump.
#include "csv_reader.h"

#include "address_text.h"
#include "code_page.h"
#include "system_error.h"
#include "utf8.h"

#include <cerrno>
#include <istream>
#include <unordered_map>

namespace quarnel::builder {
namespace {

// Reads address ranges from CSV text into BuildRange rows, with their texts in code page 936, and
// quotes fields for writing. ReadRangesCsv drives the reading: CsvReader::Next takes lines from
// GetLine and splits them into fields, ParseAddressField reads the two addresses, and
// TextConverter converts country and area. GetLine tells Next why it failed through the stream's
// state and m_tooLong, which it resets on each call. A bad row is reported and left out, and
// reading goes on unless EndsTheInput says it cannot.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Strips spaces and tabs only. The result is a view into the caller's bytes, which must outlive
// it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool IsAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Converts texts to code page 936, once per distinct text: the same names come back on
// many rows, and each conversion opens a converter.
class TextConverter {
public:
    explicit TextConverter(const CsvReadOptions& options) : m_options(options) {}

    // Writes *out and adds to *replaced only on success, and sets *error only on failure. Gbk
    // input counts as being in the target code page already, and ASCII has the same bytes there,
    // so both skip the cache.
    bool Convert(const std::string& text, std::string* out, std::size_t* replaced, CsvError* error) {
        if (m_options.encoding == Encoding::Gbk || IsAscii(text)) {
            *out = text;
            return true;
        }
        auto it = m_cache.find(text);
        if (it == m_cache.end()) {
            Entry entry;
            if (!IsValidUtf8(text)) {
                // Invalid UTF-8 is always an error: most likely the input is in another encoding.
                entry.error = CsvError::InvalidUtf8;
            } else {
                entry.ok = Utf8ToCp936(text, &entry.text, m_options.replace, &entry.replaced);
                // Set even when the conversion works, since the error is read only when ok is
                // false.
                entry.error = CsvError::Unencodable;
            }
            // Failures are kept too, so a bad text that comes back gets the same error without a
            // second try.
            it = m_cache.emplace(text, std::move(entry)).first;
        }
        if (!it->second.ok) {
            *error = it->second.error;
            return false;
        }
        *out = it->second.text;
        *replaced += it->second.replaced;
        return true;
    }

private:
    struct Entry {
        bool ok = false;
        std::string text;
        // Found once per distinct text but added on every use: a name with one substitute on three
        // rows adds 3 to the total.
        std::size_t replaced = 0;
        CsvError error = CsvError::None;
    };
    // A reference, so the options must outlive the converter.
    const CsvReadOptions& m_options;
    std::unordered_map<std::string, Entry> m_cache;
};

} // namespace

const char* CsvErrorText(CsvError error) {
    switch (error) {
    case CsvError::None: return "no error";
    case CsvError::UnterminatedQuote: return "a quoted field is not closed";
    case CsvError::QuoteInField: return "a quote inside an unquoted field (quote the field and double the quote)";
    case CsvError::TextAfterQuote: return "text after the closing quote of a field";
    case CsvError::FieldCount: return "a row needs 3 or 4 fields: start, end, country and an optional area";
    case CsvError::BadAddress: return "not an address (a dotted quad or a decimal number up to 4294967295)";
    case CsvError::InvalidUtf8: return "a text is not valid UTF-8";
    case CsvError::Unencodable:
        return "a text holds a character that code page 936 lacks (--replace-unmappable substitutes '?')";
    case CsvError::LineTooLong: return "a line is longer than 65536 bytes";
    case CsvError::ReadFailed: return "the input cannot be read";
    }
    return "unknown error";
}

// No further row can be read after these. When a line fills the buffer, the stream's fail bit
// stays set, so the next getline would take nothing and GetLine would report the same error
// without end. An unclosed quote has already used up the input.
bool EndsTheInput(CsvError error) {
    return error == CsvError::UnterminatedQuote || error == CsvError::LineTooLong || error == CsvError::ReadFailed;
}

// A row of two fields, for example, gets the field count message followed by " (found 2)".
std::string DescribeProblem(const CsvProblem& problem) {
    std::string text = CsvErrorText(problem.error);
    if (!problem.detail.empty()) {
        text += " (" + problem.detail + ")";
    }
    return text;
}

// False means a line that is too long (m_tooLong), a failed read (the stream is bad), or otherwise
// the end of the input.
bool CsvReader::GetLine(std::string* text) {
    // Room for the longest line, its CR, and one byte more that tells a line too long.
    m_buffer.resize(kMaxCsvLine + 3);
    m_tooLong = false;
    // Cleared so that a failed read does not report an older error; if it is still 0 afterwards,
    // Next gives no detail.
    errno = 0;
    m_in.getline(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    const auto count = static_cast<std::size_t>(m_in.gcount());
    if (m_in.bad()) {
        m_readError = errno;
        return false;
    }
    // A blank line does not end the input here, because its newline makes the count 1.
    if (count == 0 && m_in.eof()) {
        return false;
    }
    ++m_line;
    if (m_in.fail() && !m_in.eof()) {
        m_tooLong = true; // the buffer filled before the line ended
        return false;
    }
    // getline counts the newline it took (none at the end of the input); the bytes stored
    // may hold a NUL, which the checks refuse.
    text->assign(m_buffer.data(), m_in.eof() ? count : count - 1);
    // Makes CRLF and LF input read the same, and keeps the CR out of the length check below.
    if (!text->empty() && text->back() == '\r') {
        text->pop_back();
    }
    // The buffer has room for slightly more than the limit, so a line just over it can arrive
    // whole and is caught here.
    if (text->size() > kMaxCsvLine) {
        m_tooLong = true;
        return false;
    }
    if (m_first) {
        m_first = false;
        // This has to happen before the fields are split: behind the mark, an opening quote would
        // not be the first character of its field.
        if (text->rfind("\xEF\xBB\xBF", 0) == 0) {
            text->erase(0, 3); // a UTF-8 byte order mark, as spreadsheets write it
        }
    }
    return true;
}

// Reads one row, which covers several lines when a quoted field does. False with no error in
// *problem is the end of the input; after an error, fields may hold part of the row.
bool CsvReader::Next(std::vector<std::string>* fields, std::size_t* line, CsvProblem* problem) {
    *problem = CsvProblem{};
    fields->clear();
    std::string text;
    for (;;) {
        if (!GetLine(&text)) {
            if (m_tooLong) {
                *problem = CsvProblem{CsvError::LineTooLong, m_line, ""};
            } else if (m_in.bad()) {
                *problem =
                    CsvProblem{CsvError::ReadFailed, m_line + 1, m_readError ? SystemErrorText(m_readError) : ""};
            }
            return false;
        }
        if (!Trim(text).empty()) {
            break;
        }
    }
    *line = m_line;
    std::string field;
    std::size_t i = 0;
    for (;;) {
        // One field starts at i.
        field.clear();
        // A quote opens a field only as its very first character. With a blank before it, the
        // field is unquoted and the quote is an error.
        if (i < text.size() && text[i] == '"') {
            ++i;
            for (;;) {
                if (i == text.size()) {
                    // The quoted field goes on over the line end.
                    std::string next;
                    if (!GetLine(&next)) {
                        if (m_tooLong) {
                            *problem = CsvProblem{CsvError::LineTooLong, m_line, ""};
                        } else if (m_in.bad()) {
                            *problem = CsvProblem{CsvError::ReadFailed, m_line + 1,
                                                  m_readError ? SystemErrorText(m_readError) : ""};
                        } else {
                            *problem = CsvProblem{CsvError::UnterminatedQuote, *line, ""};
                        }
                        return false;
                    }
                    // The >= counts the newline that is added next.
                    if (field.size() + next.size() >= kMaxCsvLine) {
                        // A row over several lines has the bound of one line.
                        *problem = CsvProblem{CsvError::LineTooLong, *line, "a quoted field over several lines"};
                        return false;
                    }
                    field.push_back('\n');
                    // The line comes straight from GetLine, so blank lines inside the quotes are
                    // kept, and *line still gives the row's first line.
                    text = std::move(next);
                    i = 0;
                    continue;
                }
                if (text[i] == '"') {
                    // A doubled quote stands for one: "a""b" yields a"b. A single one closes the
                    // field.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.push_back(text[i++]);
            }
            if (i < text.size() && text[i] != ',') {
                *problem = CsvProblem{CsvError::TextAfterQuote, m_line, ""};
                return false;
            }
        } else {
            while (i < text.size() && text[i] != ',') {
                if (text[i] == '"') {
                    *problem = CsvProblem{CsvError::QuoteInField, m_line, ""};
                    return false;
                }
                field.push_back(text[i++]);
            }
        }
        fields->push_back(field);
        // Tested before the comma is skipped, so a comma at the end starts one more field: 1,2,
        // yields three, the last one empty.
        if (i == text.size()) {
            return true;
        }
        ++i; // the comma
    }
}

bool ParseAddressField(std::string_view field, std::uint32_t* address) {
    field = Trim(field);
    if (field.empty()) {
        return false;
    }
    if (field.find('.') != std::string_view::npos) {
        // The dotted form follows the lookup's own address rules.
        if (field.size() > 15 || field.find_first_of(" \t+-") != std::string_view::npos) {
            return false;
        }
        return ParseAddressText(std::string(field).c_str(), address);
    }
    std::uint64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit: the value before is at most 4294967295, so ten times it plus
        // 9 fits in 64 bits and no long run of digits wraps around. 4294967296 fails at its last
        // digit.
        if (value > 0xFFFFFFFFu) {
            return false;
        }
    }
    *address = static_cast<std::uint32_t>(value);
    return true;
}

// Appends to *ranges without clearing it. False means at least one problem, but the rows read
// without one are still added.
bool ReadRangesCsv(std::istream& in, const CsvReadOptions& options, std::vector<BuildRange>* ranges,
                   std::size_t* replaced, CsvProblem* problem, const CsvProblemSink& sink) {
    CsvReader reader(in);
    TextConverter converter(options);
    std::vector<std::string> fields;
    std::size_t line = 0;
    bool first = true;
    *replaced = 0;
    *problem = CsvProblem{};
    auto report = [&](const CsvProblem& found) {
        // *problem keeps the first problem, while the sink gets each one.
        if (problem->error == CsvError::None) {
            *problem = found;
        }
        if (sink) {
            sink(found);
        }
    };
    for (;;) {
        CsvProblem found;
        if (!reader.Next(&fields, &line, &found)) {
            if (found.error == CsvError::None) {
                break;
            }
            const bool ends = EndsTheInput(found.error);
            report(found);
            if (ends) {
                break;
            }
            continue;
        }
        if (first) {
            // Only the first row that Next can split may be a header; its first field is compared
            // in lower case, so "Start" is skipped too.
            first = false;
            std::string head(Trim(fields[0]));
            for (auto& c : head) {
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            if (head == "start") {
                continue;
            }
        }
        if (fields.size() < 3 || fields.size() > 4) {
            report(CsvProblem{CsvError::FieldCount, line, "found " + std::to_string(fields.size())});
            continue;
        }
        BuildRange r;
        r.line = line;
        bool ok = true;
        // Stops at the first bad address, and the texts are converted only while ok holds, so a
        // row reports at most one problem.
        for (int k = 0; k < 2 && ok; ++k) {
            if (!ParseAddressField(fields[k], k == 0 ? &r.start : &r.end)) {
                report(CsvProblem{CsvError::BadAddress, line,
                                  std::string(k == 0 ? "start" : "end") + " '" + fields[k] + "'"});
                ok = false;
            }
        }
        CsvError error = CsvError::None;
        if (ok && !converter.Convert(fields[2], &r.country, replaced, &error)) {
            report(CsvProblem{error, line, "country text"});
            ok = false;
        }
        if (ok && fields.size() == 4 && !converter.Convert(fields[3], &r.area, replaced, &error)) {
            report(CsvProblem{error, line, "area text"});
            ok = false;
        }
        if (ok) {
            ranges->push_back(std::move(r));
        }
    }
    return problem->error == CsvError::None;
}

// Quotes a text with a comma, quote or line break, which CsvReader would otherwise split or
// refuse, and one with a blank at either end. The text say "hi" becomes "say ""hi""".
std::string CsvField(std::string_view text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (IsBlank(text.front()) || IsBlank(text.back())));
    if (!quote) {
        return std::string(text);
    }
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
    return out;
}

} // namespace quarnel::builder
