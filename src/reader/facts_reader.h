#pragma once

#include <string_view>

#include "model/facts.h"

namespace d2s {

// Reads the bytes of a file of facts into `rows` (whose `file` names it in
// messages, and `width` gives the fields of a row): one row a line, LF or
// CRLF; a line without any byte is no row (but for a relation without
// columns, where each line is one). A UTF-8 byte order mark is skipped.
// Throws DataError at the first line that cannot be read: bytes that are no
// UTF-8, another number of fields than `width`, and in a quoted format a
// quote that is never closed or a closing quote that is not followed by a
// delimiter or the end of the line. Linear in the bytes.
void ReadFactRows(std::string_view bytes, const DelimitedFormat& format, FactRows& rows);

}  // namespace d2s
