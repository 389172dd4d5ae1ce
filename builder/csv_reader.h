// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The CSV of ranges that the builder reads and the dump writes: RFC 4180 fields (quoted
// fields may hold commas, doubled quotes and line breaks), rows of start, end, country
// and an optional area; start and end as dotted quads or decimal numbers; an optional
// header row whose first field is "start"; blank lines skipped. A line, and a row over
// several lines, holds at most kMaxCsvLine bytes: an endless line (/dev/zero) is an error
// at its line, not a reader that eats memory.
#pragma once

#include "db_builder.h"
#include "encoding.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::builder {

inline constexpr std::size_t kMaxCsvLine = std::size_t{64} * 1024;

enum class CsvError {
    None,
    UnterminatedQuote,
    QuoteInField,
    TextAfterQuote,
    FieldCount,
    BadAddress,
    InvalidUtf8,
    Unencodable,
    LineTooLong,
    ReadFailed,
};

// Problems after which nothing more of the input is read: the rest cannot be split into
// rows (a quote never closed, a line too long) or cannot be read at all.
bool EndsTheInput(CsvError error);

// A fixed English sentence for a reason.
const char* CsvErrorText(CsvError error);

struct CsvProblem {
    CsvError error = CsvError::None;
    std::size_t line = 0;
    std::string detail;
};

// The message for a problem: the reason's sentence and its specifics.
std::string DescribeProblem(const CsvProblem& problem);

// Splits CSV text into rows of fields. A row's line is the line it starts on.
class CsvReader {
public:
    explicit CsvReader(std::istream& in) : m_in(in) {}
    // The next row that is not blank; false at the end or on a problem (then *problem is
    // set; at the end it stays None). After a problem that does not end the input, the
    // next call goes on with the line after the row at fault.
    bool Next(std::vector<std::string>* fields, std::size_t* line, CsvProblem* problem);

private:
    bool GetLine(std::string* text);

    std::istream& m_in;
    std::size_t m_line = 0;
    bool m_first = true;
    bool m_tooLong = false; // the last GetLine stopped at kMaxCsvLine
    int m_readError = 0;    // errno of a failed read, when the system gave one
    std::string m_buffer;
};

struct CsvReadOptions {
    Encoding encoding = Encoding::Utf8; // of the texts in the CSV
    bool replace = false;               // a character code page 936 lacks becomes '?' instead of an error
};

// Receives each problem as it is found, in line order.
using CsvProblemSink = std::function<void(const CsvProblem&)>;

// Reads every range row; texts end up as code page 936 bytes (from gbk they are taken as
// they stand). *replaced counts the characters replaced. A row at fault is left out and
// reading goes on (up to a problem that ends the input), so that every problem reaches
// sink. False when there was any, with *problem the first.
bool ReadRangesCsv(std::istream& in, const CsvReadOptions& options, std::vector<BuildRange>* ranges,
                   std::size_t* replaced, CsvProblem* problem, const CsvProblemSink& sink = {});

// An address field: a dotted quad or a decimal number, white space around allowed.
bool ParseAddressField(std::string_view field, std::uint32_t* address);

// A field as it stands in CSV: quoted when it holds a comma, a quote, a CR or an LF, or
// begins or ends with white space.
std::string CsvField(std::string_view text);

} // namespace quarnel::builder
