/*
 * Checks the project model classes without a fixture. It covers the defaults of a new clsProject,
 * clsKeyword and clsURL, how RankingDetailReport converts text, and that the collections are
 * shared by pointer with case-insensitive keys. Failures are expected as vb::VbError carrying an
 * error number.
 */
#include "platform/vb/VbError.h"
#include "projects/clsIDName.h"
#include "projects/clsKeyword.h"
#include "projects/clsProject.h"
#include "projects/clsURL.h"

#include <gtest/gtest.h>

TEST(ProjectModel, NewProjectHasEmptyCollectionsAndDefaults) {
    clsProject project;
    ASSERT_TRUE(project.URLs() && project.Engines() && project.Keywords());
    EXPECT_EQ(project.URLs()->Count(), 0);
    EXPECT_EQ(project.Engines()->Count(), 0);
    EXPECT_EQ(project.Keywords()->Count(), 0);
    EXPECT_EQ(project.Frequency(), 0);
    EXPECT_EQ(project.LinksNum(), 0);
    EXPECT_FALSE(project.SchedulerEnable() || project.SentReport() || project.TopPosOnly() ||
                 project.ShowNoPosKW());
    EXPECT_EQ(project.UsingGoogleAPI(), 0);
    EXPECT_EQ(project.DontSaveResultData(), 0);
    EXPECT_EQ(project.StartDate(), 0.0);
    // The default is kept as the text "False", not as a bool.
    EXPECT_EQ(project.RankingDetailReport(), QStringLiteral("False"));
    EXPECT_EQ(clsKeyword().Optimize(), 1);
    EXPECT_EQ(clsURL().IsCompetitor(), 0);
}

TEST(ProjectModel, RankingDetailReportConvertsTextOrKeepsValue) {
    struct Case {
        const char* text;
        const char* expected; // nullptr: conversion error, previous value kept
    };
    // Any casing of true or false is normalised. Numbers map to False only for 0, so -1 and 2.5
    // give True. "yes" and the empty text both fail.
    const Case cases[] = {{"true", "True"}, {"FALSE", "False"}, {"TRUE", "True"}, {"0", "False"},
                          {"-1", "True"},   {"2.5", "True"},    {"yes", nullptr}, {"", nullptr}};
    for (const Case& c : cases) {
        // Each case starts from both earlier values, so a failed conversion is shown to keep
        // whichever value was already there.
        for (const char* before : {"True", "False"}) {
            clsProject project;
            project.setRankingDetailReport(QString::fromLatin1(before));
            if (c.expected) {
                project.setRankingDetailReport(QString::fromLatin1(c.text));
                EXPECT_EQ(project.RankingDetailReport(), QString::fromLatin1(c.expected)) << c.text;
            } else {
                try {
                    project.setRankingDetailReport(QString::fromLatin1(c.text));
                    ADD_FAILURE() << "accepted " << c.text;
                } catch (const vb::VbError& e) {
                    EXPECT_EQ(e.number(), 13);
                }
                EXPECT_EQ(project.RankingDetailReport(), QString::fromLatin1(before));
            }
        }
    }
}

TEST(ProjectModel, CollectionsAreSharedAndKeysIgnoreCase) {
    clsProject project;
    auto urls = std::make_shared<URLCollection>();
    project.setURLs(urls);
    auto site = std::make_shared<clsURL>();
    site->setURL(QStringLiteral("Example.com"));
    urls->Add(site, site->URL());
    // setURLs keeps the given pointer, so an add made through urls shows up through the project.
    EXPECT_EQ(project.URLs()->Count(), 1); // the same collection, not a copy
    auto again = std::make_shared<clsURL>();
    again->setURL(QStringLiteral("example.COM"));
    // A key that differs only in case counts as a duplicate, so the add throws and the count stays
    // at one.
    EXPECT_THROW(project.URLs()->Add(again, again->URL()), vb::VbError);
    EXPECT_EQ(project.URLs()->Count(), 1);

    // Setting null leaves an empty collection in place, so callers never need to check for
    // absence.
    project.setKeywords(nullptr); // never absent
    ASSERT_TRUE(project.Keywords());
    EXPECT_EQ(project.Keywords()->Count(), 0);
}
