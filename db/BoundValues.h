#pragma once
// The values of one statement bound to its "?" markers: numbers as integers, texts as UTF-16, NULL as
// NULL. The bound buffers belong to this object, so it lives until the statement has run.

#include "SqlPrepared.h"

#include <sql.h>

#include <string>
#include <vector>

namespace Sql {

class BoundValues {
public:
    // Binds values[0] to the first marker and so on, after dropping what the statement had bound before.
    SQLRETURN Bind(SQLHSTMT h, const Values& values);

private:
    std::vector<std::u16string> m_texts;
    std::vector<SQLINTEGER> m_numbers;
    std::vector<SQLLEN> m_ind;
};

} // namespace Sql
