/*
 * Checks modLookUp::CompareURL against a table of result and project URLs. A match needs the same
 * domain in any case and the project text contained in the result URL. An empty value on either
 * side never matches.
 */
#include "core/modCompareURL.h"

#include <gtest/gtest.h>

TEST(CompareURL, SameDomainAndProjectUrlContainedInResult) {
    struct Case {
        const char* resultUrl;
        const char* projectUrl;
        bool expected;
    };
    const Case cases[] = {
        {"http://www.example.com/shop/", "example.com", true},
        {"http://WWW.Example.com/Shop", "www.example.COM/shop", true},
        {"http://shop.example.com/", "www.example.com", false},       // same domain, text not contained
        {"http://www.example.org/example.com", "example.com", false}, // contained, other domain
        {"http://www.example.com/", "", false},
        {"", "example.com", false},
        {"http://www.example.com/page(1)", "www.example.com", true},
    };
    // The last row shows that parentheses in the result URL do not prevent a match.
    for (const Case& c : cases)
        EXPECT_EQ(modLookUp::CompareURL(QString::fromUtf8(c.resultUrl), QString::fromUtf8(c.projectUrl)),
                  c.expected)
            << c.resultUrl << " / " << c.projectUrl;
}
