#pragma once

// Texts that may be stored as one field of a "#|#" list-file line (site, keyword, result URL or
// title), and whether each reads back unchanged there. Every list file is tested with this table.
struct ListFieldName {
    const char* text;
    bool asFirstField; // the line's first field: sites, keywords, project names, result URLs
    bool asLaterField; // a field behind another one: result titles
};

inline constexpr ListFieldName kListFieldNames[] = {
    {"rival.com#|", false, false}, // would join the separator after it
    {"a#|#b.com", false, false},   // holds the separator
    {"|#x.com", true, false},      // would join the separator before it
    {"x.com|#", true, true},       {"x.com#", true, true},           {"a#|b.com", true, true},
    {"#x.com", true, true},        {"shop.example.com", true, true},
};
