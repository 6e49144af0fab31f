#pragma once

// Texts that may be stored as a field of a "#|#" list-file line (site, keyword, project name,
// result URL or title), whether each reads back unchanged there and, if not, what a refusal says is
// wrong with it. Every list file is tested with this table.
struct ListFieldName {
    const char* text;
    bool storable;
    const char* fault; // the refusal's reason, empty for a storable text
};

inline constexpr ListFieldName kListFieldNames[] = {
    {"rival.com#|", false, "ends with \"#|\""}, // would join the separator after it
    {"a#|#b.com", false, "contains \"#|#\""},
    {"|#|#x.com", false, "contains \"#|#\""},
    // Readers split from the left: a field starting with "|#" reads back whole, first or later.
    {"|#x.com", true, ""},
    {"|#x.com#", true, ""},
    {"x.com|#", true, ""},
    {"x.com#", true, ""},
    {"a#|b.com", true, ""},
    {"#x.com", true, ""},
    {"shop.example.com", true, ""},
};
