// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The CSV of ranges that the builder reads and the dump writes: RFC 4180 fields (quoted
// fields may hold commas, doubled quotes and line breaks), rows of start, end, country
// and an optional area; start and end as dotted quads or decimal numbers; an optional
// header row whose first field is "start"; blank lines skipped.
#pragma once

#include "db_builder.h"
#include "encoding.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::builder {

enum class CsvError {
    None,
    UnterminatedQuote,
    QuoteInField,
    TextAfterQuote,
    FieldCount,
    BadAddress,
    InvalidUtf8,
    Unencodable,
    ReadFailed,
};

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
    // set; at the end it stays None).
    bool Next(std::vector<std::string>* fields, std::size_t* line, CsvProblem* problem);

private:
    bool GetLine(std::string* text);

    std::istream& m_in;
    std::size_t m_line = 0;
    bool m_first = true;
};

struct CsvReadOptions {
    Encoding encoding = Encoding::Utf8; // of the texts in the CSV
    bool replace = false;               // a character code page 936 lacks becomes '?' instead of an error
};

// Reads every range row; texts end up as code page 936 bytes (from gbk they are taken as
// they stand). *replaced counts the characters replaced. False with *problem on the first
// problem.
bool ReadRangesCsv(std::istream& in, const CsvReadOptions& options, std::vector<BuildRange>* ranges,
                   std::size_t* replaced, CsvProblem* problem);

// An address field: a dotted quad or a decimal number, white space around allowed.
bool ParseAddressField(std::string_view field, std::uint32_t* address);

// A field as it stands in CSV: quoted when it holds a comma, a quote, a CR or an LF, or
// begins or ends with white space.
std::string CsvField(std::string_view text);

} // namespace quarnel::builder
