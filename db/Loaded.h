#pragma once
// What a loader that fills a form from one row brought: the row, no such row, or a failed read (the
// loader's error text or its log says why). Like a cursor's Fetched, a failed read is never "no such
// row": a form filled after a failure holds nothing of the stored values, and saving it would write the
// empty values over them. The value has no truth value; each caller says which of the three it met.

enum class Loaded { Row, NoRow, Failed };
