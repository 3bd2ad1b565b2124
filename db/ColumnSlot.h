#pragma once
// One bound result column (cursors) or one bound column/parameter (tables). Text values are bound as
// SQL_C_CHAR and hold UTF-8, so a character column's buffer keeps four bytes a character.

#include <QString>

#include <sql.h>
#include <sqlext.h>

struct ColumnSlot {
    QString name;              // at most 44 characters
    SQLSMALLINT nameLen = 0;   // full length as the driver reports it
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;          // described size in characters, capped at 30000
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    char* buffer = nullptr;    // rows * bufLen bytes
    SQLLEN bufLen = 0;         // bytes of one row's value, terminator included
    SQLLEN* ind = nullptr;     // one length/indicator per row

    static constexpr SQLULEN kSizeCap = 30000;
    static constexpr int kNameChars = 45; // the describe call's buffer: names keep 44 characters

    static bool IsCharType(SQLSMALLINT t)
    {
        return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
               t == SQL_WLONGVARCHAR;
    }
    static bool IsLongBinary(SQLSMALLINT t) { return t == SQL_LONGVARBINARY; }

    // Bytes needed for one value of `chars` characters of this column's type, terminator included.
    SQLLEN BytesFor(SQLULEN chars) const
    {
        if (IsCharType(sqlType))
            return SQLLEN(chars) * 4 + 1;
        if (sqlType == SQL_BINARY || sqlType == SQL_VARBINARY)
            return SQLLEN(chars) * 2 + 1; // bound as text: two hex digits a byte
        return SQLLEN(chars) + 4;         // sign, point, exponent, terminator
    }
};
