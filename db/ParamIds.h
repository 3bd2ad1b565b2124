#pragma once
// Rows of the library-wide settings table PARAM (PAR_ID, PAR_INT, PAR_CHR).

enum ParamId : int {
    PAR_LOAN_DAYS_STUDENTS = 1,     // days
    PAR_LOAN_DAYS_TEACHERS = 2,     // days
    PAR_LOAN_DAYS_SET_BOOKS = 3,    // days
    PAR_LOAN_DAYS_PERIODICALS = 4,  // days
    PAR_SCHOOL_YEAR_SCHEME = 5,     // 0 two terms, 1 three trimesters
    PAR_SCHOOL_TYPE = 6,            // 0 one school, 1 group of schools
    PAR_YEAR_START = 7,             // YYYYMMDD
    PAR_TERM2_START = 8,            // YYYYMMDD
    PAR_TERM3_START = 9,            // YYYYMMDD
    PAR_YEAR_END = 10,              // YYYYMMDD
    PAR_DB_VERSION = 11,            // schema version (2.27 stored as 227)
    PAR_PROGRAM_VERSION = 12,       // program version of the last upgrade; PAR_CHR its sub-version
    PAR_STOCKTAKING_LEGACY = 14,    // id of the open stocktaking, 0 when none
    PAR_RETURN_MODE = 15,           // 0 or 1
    PAR_WEB_CATALOGUE = 16,         // bits 0 reader account, 1 statements, 2 return date, 3 web orders;
                                    // PAR_CHR the reader session minutes
    PAR_WEB_DOC_TYPES = 17,         // bit mask of the web catalogue's document types and indexes
    PAR_WEB_ORDER_SCHEDULE = 18,    // 100000 + until hour * 1000 + ready hour * 10 + next day;
                                    // PAR_CHR eight closed-day flags "0"/"1"
    PAR_WEB_ORDER_SCHEDULE2 = 19,   // packed as 18; PAR_CHR "1" when the second window is on
    PAR_WEB_ORDER_LIMITS = 20,      // teachers * 65536 + pupils
    PAR_CATALOGUING_OPTIONS = 21,   // PAR_CHR six digits
    PAR_READER_ACCOUNT_LOCK = 22,   // failed logins * 65536 + lock minutes
    PAR_LOAN_DAYS_TEXTBOOKS = 23,   // days
    PAR_CARD_READER = 40,           // 0 off, 1 contactless cards, 2 pupils' ID cards
    PAR_MULTI_USER = 41,            // multi-user mode
    PAR_PASSWORD_POLICY = 42,       // password-change policy
    PAR_REPO_SYNC_DATE = 43,        // PAR_CHR the date stamp of the last exchange with the repository
    PAR_REPO_SCHOOL = 44,           // this school's id in the readers repository; PAR_CHR its name
    PAR_VIRTUAL_LIBRARY = 45,       // 1 in the virtual-library mode
};
